// farrowdeck-shellext: installs, removes or reads back, for the current
// user, the file managers' "Pack with Farrowdeck" entry (EntryFiles.h says
// which). The program's Option window asks it what is in place when it
// opens, and runs it after the choice is stored; it can also be run by
// hand.

#include "farrowdeck/Version.h"
#include "commit/AtomicFileSet.h"
#include "platform/File.h"
#include "platform/UserFolders.h"
#include "shellext/ContextMenuEntries.h"
#include "shellext/EntryFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace farrowdeck::shellext;
using farrowdeck::shellext::Outcome;

// The help text promises these numbers to callers, so a change here has to be made in Usage too.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// --query: no entry of ours is there; some are, but not all as they should be.
constexpr int ExitNotRegistered = 3;
// An out-of-date entry is enough for this one: with nothing in place and one entry out of date the
// result is 4, not 3.
constexpr int ExitPartly = 4;

constexpr char Usage[] =
    "Usage: farrowdeck-shellext (--register | --unregister | --query) [--silent] [--] [PROGRAM]\n"
    "\n"
    "Installs (--register) or removes (--unregister), for the current user, the\n"
    "\"Pack with Farrowdeck\" entry of the file managers' right-click menu for a\n"
    "file, which runs PROGRAM on it:\n"
    "  GNOME Files  $XDG_DATA_HOME/nautilus/scripts/Pack with Farrowdeck (Scripts)\n"
    "  Nemo         $XDG_DATA_HOME/nemo/actions/farrowdeck-pack.nemo_action\n"
    "  Caja         $XDG_CONFIG_HOME/caja/scripts/Pack with Farrowdeck (Scripts)\n"
    "  Dolphin      $XDG_DATA_HOME/kio/servicemenus/farrowdeck-pack.desktop\n"
    "  Thunar       one action in $XDG_CONFIG_HOME/Thunar/uca.xml; the others\n"
    "               there are kept as they are\n"
    "Nemo, Thunar and Dolphin run $XDG_DATA_HOME/farrowdeck/pack-with-farrowdeck,\n"
    "which starts PROGRAM. $XDG_DATA_HOME defaults to ~/.local/share,\n"
    "$XDG_CONFIG_HOME to ~/.config.\n"
    "PROGRAM must be an absolute path to an executable; without it, --register\n"
    "uses the farrowdeck program beside this registrar (as it is installed),\n"
    "and --unregister accepts and ignores it. Only files and actions that this\n"
    "program wrote are replaced or removed, and --unregister removes the\n"
    "folders --register made for them once they are empty again; running\n"
    "either twice is harmless. No entry names a file type, so Farrowdeck never\n"
    "becomes the program that opens a file on a double-click.\n"
    "Each entry checks that PROGRAM is still there; when it is not, the entry\n"
    "removes all of them and says so. Run --unregister before removing PROGRAM.\n"
    "\n"
    "--query reads the entries back and prints one line for each: in place,\n"
    "out of date (for another PROGRAM, or from another version), missing, not\n"
    "ours, or unreadable. Without PROGRAM, any entry of ours counts as in place;\n"
    "an entry for another name of PROGRAM (a link to it) counts as in place too.\n"
    "\n"
    "  --silent     print nothing on success (errors still go to standard error)\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 0 done (--query: every entry in place), 1 failed (some entry\n"
    "was left as it was, or could not be read), 2 bad usage; --query: 3 no entry\n"
    "of ours is there, 4 some are, but not all in place.\n";

// After a successful parse() exactly one of the first three flags is set. An empty program means
// that none was given.
struct Options {
    bool registerEntries = false;
    bool unregisterEntries = false;
    bool queryEntries = false;
    bool silent = false;
    std::string program;
};

// Prints even under --silent. It does not end the program, so the caller still has to return an
// exit status.
void fail(const std::string& message)
{
    std::fprintf(stderr, "farrowdeck-shellext: %s\n", message.c_str());
}

// The desktop program as it is installed: beside the registrar, in the
// same folder of programs (the links on PATH point into it).
std::string installedProgram()
{
    const std::string self = farrowdeck::platform::executablePath();
    return self.substr(0, self.rfind('/') + 1) + "farrowdeck";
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
        else if (!switchesEnded && argument == "--query")
            options.queryEntries = true;
        else if (!switchesEnded && argument == "--silent")
            options.silent = true;
        else if (!switchesEnded && argument.starts_with("-")) {
            fail("unknown option " + std::string(argument));
            return false;
        } else
            operands.emplace_back(argument);
    }
    if (int(options.registerEntries) + int(options.unregisterEntries) + int(options.queryEntries) != 1) {
        fail("give exactly one of --register, --unregister and --query");
        return false;
    }
    if (operands.size() > 1) {
        fail(options.registerEntries ? "give the program's path once" : "give at most one program path");
        return false;
    }
    if (!operands.empty())
        options.program = operands.front();
    else if (options.registerEntries)
        options.program = installedProgram();
    return true;
}

const char* stateText(EntryState state)
{
    switch (state) {
    case EntryState::InPlace: return "in place";
    case EntryState::OutOfDate: return "out of date";
    case EntryState::Missing: return "missing";
    case EntryState::NotOurs: return "not ours";
    case EntryState::Unreadable: return "unreadable";
    }
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new state has no text here.
    return "?";
}

// Prints what stands where each entry goes; the exit status sums it up.
// Files of someone else's under our names do not count either way: a
// registration leaves them be.
int query(const Places& places, const Options& options)
{
    const std::vector<EntryStatus> statuses =
        queryEntries(places, options.program.empty() ? nullptr : &options.program);
    int inPlace = 0;
    int ours = 0;
    int counted = 0;
    bool unreadable = false;
    for (const EntryStatus& status : statuses) {
        // Thunar's file is the user's too: when it is there without our
        // action, what is missing is the action.
        const bool actionMissing = status.state == EntryState::Missing && status.file.readers == "Thunar" &&
                                   farrowdeck::platform::entryExists(status.file.path);
        if (!options.silent && actionMissing)
            std::printf("%s: the \"%s\" action in %s (%s)\n", stateText(status.state), ActionName,
                        status.file.path.c_str(), status.file.readers.c_str());
        else if (!options.silent)
            std::printf("%s: %s (%s)\n", stateText(status.state), status.file.path.c_str(),
                        status.file.readers.c_str());
        switch (status.state) {
        case EntryState::InPlace: ++inPlace; ++ours; ++counted; break;
        case EntryState::OutOfDate: ++ours; ++counted; break;
        case EntryState::Missing: ++counted; break;
        case EntryState::NotOurs: break;
        case EntryState::Unreadable:
            fail("cannot read " + status.file.path);
            unreadable = true;
            break;
        }
    }
    if (unreadable)
        return ExitFailed;
    if (ours == 0)
        return ExitNotRegistered;
    return inPlace == counted ? ExitOk : ExitPartly;
}

// Keeps the order of the list. "/a::b:/c" gives "/a" and "/c": the empty piece and the relative
// "b" are dropped. A list without an absolute folder gives an empty result, not the default.
std::vector<std::string> configDirs()
{
    // The base directory rules: a colon-separated list of absolute folders.
    std::vector<std::string> folders;
    // Unset and empty are treated alike; both fall back to the default folder.
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = value != nullptr && value[0] != '\0' ? value : "/etc/xdg";
    while (!list.empty()) {
        // With no colon left, find() gives npos and substr() takes the whole rest as the last
        // folder.
        const std::size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back(folder);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return folders;
}

}  // namespace

int main(int argc, char** argv)
{
    // A pass of its own before parse(), so that asking for help works even beside arguments that
    // parse() would refuse.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage, stdout);
            return ExitOk;
        }
        if (argument == "--version") {
            std::printf("farrowdeck-shellext %s\n", farrowdeck::Version);
            return ExitOk;
        }
    }
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs("Try 'farrowdeck-shellext --help'.\n", stderr);
        return ExitUsage;
    }

    const std::string home = farrowdeck::platform::homeFolder();
    // home has to stay alive across both calls, which receive a pointer into it.
    const auto data = dataHome(std::getenv("XDG_DATA_HOME"), home.c_str());
    const auto config = configHome(std::getenv("XDG_CONFIG_HOME"), home.c_str());
    if (!data || !config) {
        fail("cannot find the user's folders: neither the XDG variables nor HOME give an absolute path");
        return ExitFailed;
    }
    const Places places{*data, *config, configDirs()};
    // Branches off before the program checks below, so a query may name a program that is no
    // longer there.
    if (options.queryEntries)
        return query(places, options);
    // Ctrl-C or a hang-up while an entry is written leaves no temporary.
    farrowdeck::platform::removeTemporariesOnSignals();

    if (options.registerEntries) {
        // The checks run from the path's text to the file itself, and all of them pass before any
        // entry is written.
        if (const auto why = unusableProgramPath(options.program)) {
            fail(*why);
            return ExitFailed;
        }
        // Tested before the execute permission, because folders usually carry that permission too
        // and would pass the next check.
        if (!farrowdeck::platform::pathInfo(options.program).isRegular) {
            fail("cannot find " + options.program);
            return ExitFailed;
        }
        if (!farrowdeck::platform::isExecutableByUser(options.program)) {
            fail(options.program + " is not an executable program");
            return ExitFailed;
        }
    }
    // Both calls report through Outcome rather than stopping the program, so the printing below
    // serves either one.
    const Outcome outcome =
        options.registerEntries ? registerEntries(places, options.program) : unregisterEntries(places);
    if (!options.silent) {
        for (const std::string& line : outcome.done)
            std::printf("%s\n", line.c_str());
    }
    for (const std::string& problem : outcome.problems)
        fail(problem);
    // One problem is enough for a failing status, even when other entries were written or removed;
    // outcome.done still lists those.
    return outcome.problems.empty() ? ExitOk : ExitFailed;
}
