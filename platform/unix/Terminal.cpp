/*
 * Asks questions on the controlling terminal itself, so it works with standard input and output
 * redirected. Both reading functions share askTerminal, which for a hidden line turns echo off
 * before the prompt and puts the saved settings back before it closes the terminal.
 */
#include "platform/Terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace farrowdeck::platform {
namespace {

std::optional<std::string> askTerminal(const std::string& prompt, bool hidden)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    termios saved {};
    const bool haveSaved = ::tcgetattr(fd, &saved) == 0;
    if (hidden && haveSaved) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // Still shows the newline, so the next output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    (void)!::write(fd, prompt.data(), prompt.size());
    std::string line;
    bool ended = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Input that ends with nothing typed gives nullopt; Enter alone gives an empty string.
            ended = line.empty();
            break;
        }
        if (c == '\n')
            break;
        line.push_back(c);
    }
    if (hidden && haveSaved)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (ended)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

std::optional<std::string> readHiddenLine(const std::string& prompt)
{
    return askTerminal(prompt, true);
}

std::optional<std::string> readLine(const std::string& prompt)
{
    return askTerminal(prompt, false);
}

}  // namespace farrowdeck::platform
