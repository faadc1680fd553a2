/*
 * Gives access to arguments and environment, searches PATH, and runs a child program while
 * collecting what it prints. A run builds the argument and environment lists, spawns the child
 * with both output streams on one pipe, reads that pipe to its end and only then waits for the
 * exit status. The lists hold pointers into existing strings, so those must stay unchanged until
 * the spawn returns.
 */
#include "platform/Process.h"
#include "platform/posix/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace farrowdeck::platform {

std::vector<std::string> programArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

// A variable set to nothing gives an empty string, which differs from the nullopt of an unset one.
std::optional<std::string> environmentVariable(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    // Each round moves `at` past the colon. "/usr/bin:/bin" has 13 characters, so `at` goes 0, 9,
    // 14 and the loop ends.
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(at, end - at);
        at = end + 1;
        // A shell takes an empty PATH entry as the current folder; here it is skipped.
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

namespace {

// This process's environment less the variables named in `withheld`.
std::vector<char*> environmentWithout(const std::vector<std::string>& withheld)
{
    std::vector<char*> kept;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // The whole name must match: withholding "KEY" keeps "KEYS=1".
        if (std::find(withheld.begin(), withheld.end(), name) == withheld.end())
            kept.push_back(*entry);
    }
    kept.push_back(nullptr);
    return kept;
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string& output,
               std::error_code& error, const std::vector<std::string>& withheld)
{
    int pipe[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the copies made as its
    // streams 1 and 2.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        error = {errno, std::system_category()};
        return -1;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A session of its own: no terminal, so nothing it runs can stop to
    // ask there (OpenSSL asks a locked key's password on /dev/tty).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> environment = environmentWithout(withheld);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environment.data());
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        ::close(pipe[0]);
        error = {spawned, std::system_category()};
        return -1;
    }
    constexpr std::size_t Kept = 1 << 20;
    char chunk[4096];
    // The end arrives once every copy of the write end is closed, which is why the parent closed
    // its own above.
    for (;;) {
        const ssize_t got = sys::readRetrying(pipe[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        // `output` stops growing at 1 MiB, counting text it held before the call: at 1048000
        // bytes, 576 more fit. Reading continues past the limit, since a full pipe would block the
        // child. The inner min keeps the subtraction from wrapping when `output` is already
        // longer.
        output.append(chunk, std::min(static_cast<std::size_t>(got), Kept - std::min(Kept, output.size())));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = {errno, std::system_category()};
            return -1;
        }
    }
    // A child ended by signal 15 gives 143, the same as one that exits with 143. The value -1 is
    // left for a failure to start or wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void removeEnvironmentVariable(const char* name)
{
    ::unsetenv(name);
}

void useUnicodeConsole()
{
    // Terminals take UTF-8 as it is.
}

}  // namespace farrowdeck::platform
