/*
 * Runs programs as child processes through fork and execv, either to their end with their streams
 * collected or until a watched file shows up, when SIGKILL ends them. In both cases the child
 * redirects descriptors 0 to 2, then calls prepareChild and execute and does not come back. The
 * parent reaps it with waitpid before returning. runProcess leaves SIGPIPE ignored in the test
 * process, and an ignored signal stays ignored across exec, so prepareChild has to set it back.
 */
#include "testkit/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace farrowdeck::test {

namespace {

// In the child, before exec: the environment and signals as `options` and
// a shell would give them.
void prepareChild(const ProcessOptions& options)
{
    // No controlling terminal: the programs must not wait for a typed answer.
    ::setsid();
    // Clearing comes first and setting last, so a name given in both unsetEnvironment and
    // environment ends up set.
    if (options.clearEnvironment)
        ::clearenv();
    for (const auto& name : options.unsetEnvironment)
        ::unsetenv(name.c_str());
    for (const auto& [name, value] : options.environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    // The program starts with every signal as a shell would give it to
    // it: what it does about them is its own to show.
    for (int signal : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::signal(signal, SIG_DFL);
    // Blocked signals stay blocked across exec, so the mask is emptied too.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit >= 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The soft limit alone changes; the hard one goes back as getrlimit read it.
        limit.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// argv[0] must be a path, as execv does not search PATH. If exec fails the child leaves with 127,
// as a shell would report it, and _exit skips the exit handlers and buffered output copied from
// the parent.
[[noreturn]] void execute(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    // With O_CLOEXEC the child's copies of the pipe ends close at exec, while the dup2 copies on
    // 0, 1 and 2 stay. Otherwise the program would hold the writing end of its own input and never
    // read its end.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        prepareChild(options);
        execute(argv);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    ProcessResult result;
    std::size_t written = 0;
    int inFd = in[1];
    if (options.input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    bool outOpen = true, errOpen = true;
    // Ends when both outputs are at their end, not when the program exits: a process it started
    // that still holds one keeps the loop going.
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (::poll(fds, inFd >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            // A hang-up sets revents too; the read then gives 0 and marks the stream as ended.
            if (fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            else
                (i == 0 ? outOpen : errOpen) = false;
        }
        if (inFd >= 0 && fds[2].revents != 0) {
            const ssize_t put = ::write(inFd, options.input.data() + written, options.input.size() - written);
            if (put > 0)
                written += static_cast<std::size_t>(put);
            // Closing tells the program its input is over. A failed write, such as EPIPE when it
            // has stopped reading, drops the rest without failing the run.
            if (put <= 0 || written == options.input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string killWhenFileAppears(const std::vector<std::string>& argv, const ProcessOptions& options,
                                const std::string& folder, const std::string& suffix, bool written)
{
    // Watching before the program starts, so no creation is missed.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), written ? IN_MODIFY : IN_CREATE) < 0)
        throw std::runtime_error("inotify failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        prepareChild(options);
        execute(argv);
    }
    std::string created;
    while (created.empty()) {
        pollfd ready{watch, POLLIN, 0};
        // The 60 seconds start again after events that do not match.
        if (::poll(&ready, 1, 60'000) != 1)
            break;
        alignas(inotify_event) char buffer[4096];
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is padded with zero bytes up to len, so it is read as a C string; len is 0
            // for an event on the folder itself.
            const std::string name = event->len != 0 ? event->name : "";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                created = name;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(watch);
    // A program that ended by itself stays a zombie until waitpid, so the kill changes nothing and
    // the status shows its own end.
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return killed ? created : std::string();
}

}  // namespace farrowdeck::test
