/*
 * Redraws one status line on standard error from the last operation text and percent, both kept
 * between calls; nothing is drawn when quiet or when standard error is no terminal.
 */
#include "cli/Progress.h"

#include <cstdio>

#include "platform/Terminal.h"

namespace farrowdeck::cli {

TerminalProgress::TerminalProgress(bool quiet, Form form)
    : m_enabled(!quiet && platform::isTerminal(platform::StandardStream::Error)), m_form(form)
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
    draw(value == 100);
}

void TerminalProgress::done()
{
    if (m_enabled && m_drawn)
        platform::showStatusLine("");
    m_drawn = false;
}

void TerminalProgress::draw(bool force)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A new operation and 100 percent pass `force` and skip this wait; other redraws within 200 ms
    // of the last are dropped, though m_percent keeps their value.
    if (!force && m_drawn && now - m_lastDraw < std::chrono::milliseconds(200))
        return;
    m_lastDraw = now;
    m_drawn = true;
    if (m_percent < 0) {
        platform::showStatusLine(m_operation);
        return;
    }
    char figure[16];
    std::snprintf(figure, sizeof figure, "%3d%%", m_percent);
    platform::showStatusLine(m_operation + (m_form == Form::Rebuilding ? ": " : "  ") + figure);
}

}  // namespace farrowdeck::cli
