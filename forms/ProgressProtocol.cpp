#include "forms/ProgressProtocol.h"

#include <utility>

#include "forms/ErrorText.h"
#include "pack/SplitRun.h"

namespace farrowdeck::forms {

ProgressProtocol::ProgressProtocol(SplitJob& job, ProgressFace& face) : m_job(job), m_face(face) {}

void ProgressProtocol::shown()
{
    m_face.armTimer();
}

void ProgressProtocol::timerTick()
{
    // Off before anything is pumped, so the run cannot start twice.
    m_face.disarmTimer();
    // Let the window paint, and an early click be handled, before the run
    // takes over the thread.
    m_face.pumpMessages();
    if (!onStart || m_running)
        return;
    m_running = true;
    // The run's failure is shown here, while the window is still on
    // screen; it must not travel on through the toolkit's dispatch.
    guarded(onStart, [this](const std::string& text) { m_face.showError(text); });
    m_running = false;
    if (m_pendingResult != 0)
        m_face.endModal(m_pendingResult);
}

void ProgressProtocol::cancelPressed()
{
    m_job.cancelRequested = true;
}

void ProgressProtocol::closeRequested()
{
    if (m_running) {
        // The run goes on to its own end; the window goes after it.
        m_pendingResult = ProgressModalResult;
        return;
    }
    m_face.disarmTimer();
    m_face.endModal(ProgressModalResult);
}

void ProgressProtocol::changeOperation(const std::string& text)
{
    m_face.showOperation(text);
}

void ProgressProtocol::changeProgress(std::int32_t percent)
{
    // The bar's range is 0 to 100; a value outside it moves nothing.
    if (percent >= 0 && percent <= 100)
        m_face.showPercent(percent);
}

void ProgressProtocol::finish()
{
    m_pendingResult = ProgressModalResult;
    if (!m_running)
        m_face.endModal(m_pendingResult);
}

ProgressSink ProgressProtocol::sink()
{
    ProgressSink sink;
    sink.onProgress = [this](std::int32_t percent) { changeProgress(percent); };
    sink.onOperation = [this](const std::string& text) { changeOperation(text); };
    sink.onFinish = [this] { finish(); };
    return sink;
}

RunBinding::RunBinding(SplitJob& job, ProgressSink& sink, ProgressProtocol& protocol, std::function<void()> run)
    : m_sink(sink)
{
    m_sink = protocol.sink();
    protocol.onStart = std::move(run);
    job.cancelRequested = false;
}

RunBinding::~RunBinding()
{
    m_sink.clear();
}

PacedPump::PacedPump(std::function<void()> pump, std::chrono::milliseconds interval, Clock clock)
    : m_pump(std::move(pump)), m_interval(interval), m_clock(std::move(clock))
{
}

void PacedPump::operator()()
{
    const auto now = m_clock();
    if (m_pumped && now - m_last < m_interval)
        return;
    m_pumped = true;
    m_last = now;
    m_pump();
}

PacedReports::PacedReports(const ProgressSink& window, std::function<void()> pumpMessages,
                           std::chrono::milliseconds pumpInterval, std::chrono::milliseconds barInterval,
                           PacedPump::Clock clock)
    : m_window(window),
      m_pumpMessages(std::move(pumpMessages)),
      m_barInterval(barInterval),
      m_clock(clock),
      m_pump(
          [this] {
              if (m_shown < 0 || m_clock() - m_moved >= m_barInterval)
                  showPending();
              m_pumpMessages();
          },
          pumpInterval, clock)
{
}

void PacedReports::showPending()
{
    if (m_pending < 0 || m_pending == m_shown)
        return;
    m_shown = m_pending;
    m_moved = m_clock();
    if (m_window.onProgress)
        m_window.onProgress(m_shown);
}

ProgressSink PacedReports::sink()
{
    ProgressSink sink;
    sink.onProgress = [this](std::int32_t percent) { m_pending = percent; };
    sink.onOperation = [this](const std::string& text) {
        showPending();
        if (m_window.onOperation)
            m_window.onOperation(text);
    };
    sink.onFinish = [this] {
        showPending();
        if (m_window.onFinish)
            m_window.onFinish();
    };
    return sink;
}

void goSplit(SplitJob& job, const std::string& password, const ProgressSink& sink, ProgressFace& window)
{
    PacedReports reports(sink, [&window] { window.pumpMessages(); }, RunPumpInterval, RunBarInterval);
    runSplitJob(job, password, reports.sink(), [&reports] { reports.pump(); });
}

}  // namespace farrowdeck::forms
