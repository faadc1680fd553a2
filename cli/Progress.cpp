/*
 * Keeps one status line on a terminal's standard error, redrawn in place as the text or percent
 * changes and erased by done or the destructor.
 */
#include "cli/Progress.h"

#include <cstdio>

#include "platform/Terminal.h"

namespace farrowdeck::cli {

TerminalProgress::TerminalProgress(bool quiet)
    : m_enabled(!quiet && platform::isTerminal(platform::StandardStream::Error))
{
}

TerminalProgress::~TerminalProgress()
{
    done();
}

void TerminalProgress::operation(const std::string& text)
{
    m_operation = text;
    draw(true);
}

void TerminalProgress::percent(std::int32_t value)
{
    m_percent = value;
    // 100 is forced through, or the 200 ms limit could swallow the final value.
    draw(value == 100);
}

void TerminalProgress::done()
{
    if (m_enabled && m_drawn)
        std::fputs("\r\033[K", stderr);
    m_drawn = false;
}

void TerminalProgress::draw(bool force)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_drawn && now - m_lastDraw < std::chrono::milliseconds(200))
        return;
    m_lastDraw = now;
    m_drawn = true;
    // The percent is -1 until first reported, so the text stands alone until then.
    if (m_percent >= 0)
        std::fprintf(stderr, "\r\033[K%s  %3d%%", m_operation.c_str(), m_percent);
    else
        std::fprintf(stderr, "\r\033[K%s", m_operation.c_str());
    std::fflush(stderr);
}

}  // namespace farrowdeck::cli
