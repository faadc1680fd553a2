#pragma once
// The progress window's behaviour for every face: a one-shot timer armed
// when the window is shown, the run started from its tick inside the
// window's modal loop, Cancel that only raises the flag the run reads, a
// close request that ends the showing before the run and only records the
// result during it, and a failure of the run shown in the error box while
// the window is still up. The face draws and implements ProgressFace; its
// handlers call the protocol.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "pack/SplitJob.h"

namespace farrowdeck::forms {

// The window's fixed texts and numbers.
inline constexpr char ProgressHeading[] = "Splitting..";
inline constexpr char ProgressCancelCaption[] = "Cancel";
inline constexpr int ProgressTimerInterval = 200;  // ms, one shot
inline constexpr int ProgressModalResult = 2;      // Cancel: the run's end and a close request alike

// What the protocol asks of the window. None of these may raise.
class ProgressFace {
public:
    virtual ~ProgressFace() = default;
    virtual void showOperation(const std::string& text) = 0;  // operationLbl
    virtual void showPercent(std::int32_t percent) = 0;       // ProgressBar1, 0 to 100
    virtual void armTimer() = 0;     // Timer1: one tick after ProgressTimerInterval
    virtual void disarmTimer() = 0;
    virtual void pumpMessages() = 0;  // handles pending window messages once
    // The top-level error box (caption ApplicationTitle, error icon, OK),
    // owned by the progress window while it is still on screen; `text` has
    // the "." rule applied.
    virtual void showError(const std::string& text) = 0;
    // Ends the window's modal showing with `result`.
    virtual void endModal(int result) = 0;
};

class ProgressProtocol {
public:
    // Reads and writes `job.cancelRequested`.
    ProgressProtocol(SplitJob& job, ProgressFace& face);
    ProgressProtocol(const ProgressProtocol&) = delete;
    ProgressProtocol& operator=(const ProgressProtocol&) = delete;

    // Started once, from the timer's tick; unset, the tick only pumps.
    std::function<void()> onStart;

    // The window's handlers.
    void shown();           // FormShow: arms the timer
    void timerTick();       // Timer1Timer: the run
    void cancelPressed();   // cancelBtnClick, also Esc: sets cancelRequested, nothing else
    void closeRequested();  // the close box or Alt+F4

    // The run's reports, through the sink.
    void changeOperation(const std::string& text);
    void changeProgress(std::int32_t percent);
    // Asks the window to close: at once outside the run, else once the run
    // has returned to the tick.
    void finish();

    // True while onStart is executing.
    bool isRunning() const { return m_running; }

    // A sink whose slots report to this protocol.
    ProgressSink sink();

private:
    SplitJob& m_job;
    ProgressFace& m_face;
    bool m_running = false;
    int m_pendingResult = 0;
};

// The launch of a run for the life of the modal showing: binds `sink` to
// `protocol`, sets the protocol's onStart to `run`, clears the job's cancel
// flag; on destruction unbinds the sink, so nothing can call into a freed
// window.
class RunBinding {
public:
    RunBinding(SplitJob& job, ProgressSink& sink, ProgressProtocol& protocol, std::function<void()> run);
    ~RunBinding();
    RunBinding(const RunBinding&) = delete;
    RunBinding& operator=(const RunBinding&) = delete;

private:
    ProgressSink& m_sink;
};

// How often the run hands the window its messages: each pass asks the
// window system and may repaint the window, which after every block costs
// a fast run much of its time; at this pace Cancel and the bar stay live.
inline constexpr std::chrono::milliseconds RunPumpInterval{20};

// Calls `pump` the first time and then only once `interval` has passed on
// `clock` since it last did.
class PacedPump {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    PacedPump(std::function<void()> pump, std::chrono::milliseconds interval,
              Clock clock = [] { return std::chrono::steady_clock::now(); });
    void operator()();

private:
    std::function<void()> m_pump;
    std::chrono::milliseconds m_interval;
    Clock m_clock;
    bool m_pumped = false;
    std::chrono::steady_clock::time_point m_last;
};

// How often the bar moves at most during a run: moving it repaints it at
// once (under Wine one to two milliseconds each time), while the run
// reports after every block.
inline constexpr std::chrono::milliseconds RunBarInterval{100};

// The run's reports on their way to the window: the bar follows the run's
// percent when the window's messages are pumped (paced by `pumpInterval`),
// once `barInterval` has passed since it last moved, and only when the
// percent changed. The latest percent also goes ahead of a new operation
// and of the end, so the bar never lags behind a stage that is over.
class PacedReports {
public:
    // `window`: the sink bound to the window; `pumpMessages`: its pump.
    PacedReports(const ProgressSink& window, std::function<void()> pumpMessages,
                 std::chrono::milliseconds pumpInterval, std::chrono::milliseconds barInterval,
                 PacedPump::Clock clock = [] { return std::chrono::steady_clock::now(); });
    PacedReports(const PacedReports&) = delete;
    PacedReports& operator=(const PacedReports&) = delete;

    // What the run reports to; valid while this object lives.
    ProgressSink sink();
    // The run's pump.
    void pump() { m_pump(); }

private:
    void showPending();

    const ProgressSink& m_window;
    std::function<void()> m_pumpMessages;
    std::chrono::milliseconds m_barInterval;
    PacedPump::Clock m_clock;
    PacedPump m_pump;
    std::int32_t m_pending = -1;  // the run's latest percent (-1: none yet)
    std::int32_t m_shown = -1;    // what the window's bar was last given
    std::chrono::steady_clock::time_point m_moved;  // when it was
};

// The run as the main window starts it: the password as the box holds it
// now, the sink, and the window's pump after its reports, paced by
// RunPumpInterval and RunBarInterval (PacedReports): Cancel stays live, and
// the bar moves often enough to follow.
void goSplit(SplitJob& job, const std::string& password, const ProgressSink& sink, ProgressFace& window);

}  // namespace farrowdeck::forms
