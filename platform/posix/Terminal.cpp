#include "platform/Terminal.h"
#include "platform/posix/TerminatingSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace farrowdeck::platform {
namespace {

// While echo is off, what the signal handler needs to turn it back on.
int g_ttyFd = -1;
termios g_savedTty {};
volatile std::sig_atomic_t g_promptSignal = 0;
constexpr const auto& PromptSignals = sys::TerminatingSignals;
struct sigaction g_previous[std::size(PromptSignals)];

extern "C" void onPromptSignal(int signal)
{
    if (g_ttyFd >= 0)
        ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTty);
    g_promptSignal = signal;
    // Hand the signal on as the program had it: with the default action
    // the process ends with its terminal restored; a handler of
    // the program's own runs, and the prompt then gives up.
    for (std::size_t i = 0; i < std::size(PromptSignals); ++i) {
        if (PromptSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    }
    ::raise(signal);
}

// Restores the terminal on the way out of a hidden prompt, also when a
// signal ends it.
class EchoOff {
public:
    EchoOff(int fd, const termios& saved)
    {
        g_savedTty = saved;
        g_ttyFd = fd;
        g_promptSignal = 0;
        struct sigaction action {};
        action.sa_handler = onPromptSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(PromptSignals); ++i) {
            ::sigaction(PromptSignals[i], nullptr, &g_previous[i]);
            if (g_previous[i].sa_handler != SIG_IGN)
                ::sigaction(PromptSignals[i], &action, nullptr);
        }
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTty);
        for (std::size_t i = 0; i < std::size(PromptSignals); ++i) {
            if (PromptSignals[i] != g_promptSignal)
                ::sigaction(PromptSignals[i], &g_previous[i], nullptr);
        }
        g_ttyFd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

std::optional<std::string> askTerminal(const std::string& prompt, bool hidden)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    termios saved {};
    const bool haveSaved = ::tcgetattr(fd, &saved) == 0;
    std::optional<EchoOff> echoOff;
    if (hidden && haveSaved)
        echoOff.emplace(fd, saved);
    (void)!::write(fd, prompt.data(), prompt.size());
    std::string line;
    bool ended = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            // A signal the program handles itself ends the question.
            if (g_promptSignal != 0) {
                ended = true;
                line.clear();
                break;
            }
            continue;
        }
        if (got <= 0) {
            ended = line.empty();
            break;
        }
        if (c == '\n')
            break;
        line.push_back(c);
    }
    echoOff.reset();
    ::close(fd);
    if (ended)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

bool isTerminal(StandardStream stream)
{
    return ::isatty(static_cast<int>(stream)) == 1;
}

std::optional<std::string> readHiddenLine(const std::string& prompt)
{
    return askTerminal(prompt, true);
}

std::optional<std::string> readLine(const std::string& prompt)
{
    return askTerminal(prompt, false);
}

void showStatusLine(const std::string& text)
{
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
}

}  // namespace farrowdeck::platform
