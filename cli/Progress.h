#pragma once
// Progress on standard error, only when it is a terminal: the file being
// written and the percent, redrawn a few times a second at most.

#include <chrono>
#include <cstdint>
#include <string>

namespace farrowdeck::cli {

class TerminalProgress {
public:
    explicit TerminalProgress(bool quiet);
    ~TerminalProgress();

    void operation(const std::string& text);
    void percent(std::int32_t value);
    // Clears the line so that what follows starts clean.
    void done();

private:
    void draw(bool force);

    bool m_enabled;
    bool m_drawn = false;
    std::string m_operation;
    std::int32_t m_percent = -1;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace farrowdeck::cli
