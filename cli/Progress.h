#pragma once
// Progress on standard error, only when it is a terminal: the file being
// written and the percent, redrawn a few times a second at most.

#include <chrono>
#include <cstdint>
#include <string>

namespace farrowdeck::cli {

class TerminalProgress {
public:
    // Rebuilding shows "Extracting NAME: 45%", as the stubs do.
    enum class Form { Packing, Rebuilding };

    TerminalProgress(bool quiet, Form form);
    ~TerminalProgress();

    void operation(const std::string& text);
    void percent(std::int32_t value);
    // Clears the line so that what follows starts clean.
    void done();

private:
    void draw(bool force);

    bool m_enabled;
    Form m_form;
    bool m_drawn = false;
    std::string m_operation;
    std::int32_t m_percent = -1;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace farrowdeck::cli
