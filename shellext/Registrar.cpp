// farrowdeck-shellext: installs or removes, for the current user, the file
// managers' "Pack with Farrowdeck" entry. The program's Option window runs it
// after the choice is stored; it can also be run by hand.

#include "shellext/ContextMenuEntries.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace farrowdeck::shellext;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr char Usage[] =
    "Usage: farrowdeck-shellext (--register | --unregister) [--silent] [--] PROGRAM\n"
    "\n"
    "Installs (--register) or removes (--unregister), for the current user, the\n"
    "\"Pack with Farrowdeck\" entry that runs PROGRAM on a file:\n"
    "  $XDG_DATA_HOME/applications/farrowdeck-pack.desktop      (Open With)\n"
    "  $XDG_DATA_HOME/kio/servicemenus/farrowdeck-pack.desktop  (KDE context menu)\n"
    "$XDG_DATA_HOME defaults to ~/.local/share. PROGRAM must be an absolute path\n"
    "to an executable; --unregister accepts and ignores it. Only files that this\n"
    "program wrote are replaced or removed; running either twice is harmless.\n"
    "\n"
    "  --silent  print nothing on success (errors still go to standard error)\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

struct Options {
    bool registerEntries = false;
    bool unregisterEntries = false;
    bool silent = false;
    std::string program;
};

void fail(const std::string& message)
{
    std::fprintf(stderr, "farrowdeck-shellext: %s\n", message.c_str());
}

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Up to 64 KiB of a regular file; an entry of ours is far smaller.
bool readHead(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.assign(65536, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(filled);
    return true;
}

enum class Presence { Missing, Ours, Foreign, Unreadable };

Presence presence(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Presence::Missing : Presence::Unreadable;
    if (!S_ISREG(info.st_mode))
        return Presence::Foreign;
    std::string text;
    if (!readHead(path, text))
        return Presence::Unreadable;
    const std::string line = std::string("\n") + OwnerMarker + "\n";
    return ("\n" + text).find(line) != std::string::npos ? Presence::Ours : Presence::Foreign;
}

// Written beside the target and renamed over it, so a reader never sees half
// an entry and a failure leaves the old one in place.
bool writeEntry(const std::string& folder, const std::string& text, mode_t mode, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    const std::string target = folder + "/" + EntryFileName;
    switch (presence(target)) {
    case Presence::Foreign:
        error = target + " exists and was not written by farrowdeck-shellext; it is left as it is";
        return false;
    case Presence::Unreadable:
        error = systemError("cannot read " + target, errno);
        return false;
    case Presence::Missing:
    case Presence::Ours:
        break;
    }

    std::string temporary = folder + "/." + EntryFileName + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot create a file in " + folder, errno);
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            error = systemError("cannot write " + temporary, errno);
            ok = false;
        } else {
            written += static_cast<std::size_t>(put);
        }
    }
    if (ok && ::fchmod(fd, mode) != 0) {
        error = systemError("cannot set the mode of " + temporary, errno);
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        error = systemError("cannot write " + temporary, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = systemError("cannot write " + temporary, errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = systemError("cannot replace " + target, errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

// True when nothing of ours is left. A file of someone else's under our name
// stays where it is.
bool removeEntry(const std::string& folder, bool silent, std::string& error)
{
    const std::string target = folder + "/" + EntryFileName;
    switch (presence(target)) {
    case Presence::Missing:
        return true;
    case Presence::Foreign:
        if (!silent)
            std::printf("Left %s: not written by farrowdeck-shellext\n", target.c_str());
        return true;
    case Presence::Unreadable:
        error = systemError("cannot read " + target, errno);
        return false;
    case Presence::Ours:
        break;
    }
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        error = systemError("cannot remove " + target, errno);
        return false;
    }
    if (!silent)
        std::printf("Removed %s\n", target.c_str());
    return true;
}

bool parse(int argc, char** argv, Options& options)
{
    bool switchesEnded = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!switchesEnded && argument == "--")
            switchesEnded = true;
        else if (!switchesEnded && argument == "--register")
            options.registerEntries = true;
        else if (!switchesEnded && argument == "--unregister")
            options.unregisterEntries = true;
        else if (!switchesEnded && argument == "--silent")
            options.silent = true;
        else if (!switchesEnded && argument.starts_with("-")) {
            fail("unknown option " + std::string(argument));
            return false;
        } else
            operands.emplace_back(argument);
    }
    if (options.registerEntries == options.unregisterEntries) {
        fail("give exactly one of --register and --unregister");
        return false;
    }
    if (operands.size() > 1 || (options.registerEntries && operands.empty())) {
        fail(options.registerEntries ? "give the program's path once" : "give at most one program path");
        return false;
    }
    if (!operands.empty())
        options.program = operands.front();
    return true;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            return ExitOk;
        }
    }
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("Try 'farrowdeck-shellext --help'.\n", stderr);
        return ExitUsage;
    }

    const std::string home = homeFolder();
    const auto data = dataHome(std::getenv("XDG_DATA_HOME"), home.c_str());
    if (!data) {
        fail("cannot find the user's data folder: neither XDG_DATA_HOME nor HOME is an absolute path");
        return ExitFailed;
    }
    const std::string applications = *data + "/applications";
    const std::string serviceMenus = *data + "/kio/servicemenus";

    std::string error;
    if (options.unregisterEntries) {
        const bool removed = removeEntry(applications, options.silent, error) &&
                             removeEntry(serviceMenus, options.silent, error);
        if (!removed) {
            fail(error);
            return ExitFailed;
        }
        return ExitOk;
    }

    if (const auto why = unusableProgramPath(options.program)) {
        fail(*why);
        return ExitFailed;
    }
    struct stat info {};
    if (::stat(options.program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail("cannot find " + options.program);
        return ExitFailed;
    }
    if (::access(options.program.c_str(), X_OK) != 0) {
        fail(options.program + " is not an executable program");
        return ExitFailed;
    }

    // KDE runs a service menu from a user's folder only when it is
    // executable; the desktop entry needs no such bit.
    if (!writeEntry(applications, desktopEntryText(options.program), 0644, error) ||
        !writeEntry(serviceMenus, serviceMenuText(options.program), 0755, error)) {
        fail(error);
        return ExitFailed;
    }
    if (!options.silent) {
        std::printf("Registered %s/%s\n", applications.c_str(), EntryFileName);
        std::printf("Registered %s/%s\n", serviceMenus.c_str(), EntryFileName);
    }
    return ExitOk;
}
