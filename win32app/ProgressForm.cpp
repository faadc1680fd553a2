#include "win32app/ProgressForm.h"

#include <commctrl.h>

#include "win32app/Messages.h"

namespace farrowdeck::win32app {

TformProgress::TformProgress(HWND owner, SplitJob& job) : m_job(job)
{
    // A dialog frame with the close box only, and no title text.
    create(owner, {L"TformProgress", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                   WS_EX_DLGMODALFRAME | WS_EX_COMPOSITED, {242, 132}, true, {}, nullptr, 11,
                   inactiveCaptionText()});
    addControl(cancelBtn, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {88, 96, 75, 25});
    addControl(operationLbl, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, {12, 38, 226, 13});
    addHeading({{8, 8}, {16, 10}, {71, 17}, 162}, L"Splitting..");
    const HWND bar = addControl(ProgressBar1, PROGRESS_CLASSW, L"", 0, {8, 57, 226, 17});
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    setInitialFocus(cancelBtn);
}

TformProgress::~TformProgress()
{
    if (m_timerOn)
        KillTimer(handle(), Timer1);
}

void TformProgress::changeOperation(const std::string& utf8Text)
{
    setWindowText(control(operationLbl), wide(utf8Text));
}

void TformProgress::changeProgress(std::int32_t percent)
{
    SendMessageW(control(ProgressBar1), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void TformProgress::finish()
{
    endModal(ResultCancel);
}

void TformProgress::onShow()
{
    SetTimer(handle(), Timer1, Timer1Interval, nullptr);
    m_timerOn = true;
}

void TformProgress::onCommand(int id, int, HWND)
{
    // Cancel asks the run to stop at its next block; the run's own end
    // closes the window.
    if (id == cancelBtn)
        m_job.cancelRequested = true;
}

void TformProgress::onClose()
{
    // Before the run: the showing ends and no run takes place. During it:
    // the result is set, and the window goes when the run has ended.
    endModal(ResultCancel);
}

bool TformProgress::onMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    if (message != WM_TIMER || wParam != Timer1)
        return false;
    Timer1Timer();
    result = 0;
    return true;
}

void TformProgress::Timer1Timer()
{
    // Off before anything is pumped, so the run cannot start twice.
    KillTimer(handle(), Timer1);
    m_timerOn = false;
    if (m_running)
        return;
    // Let the window paint, and an early click be handled, before the run
    // takes over the thread.
    pumpMessages();
    if (!onStart)
        return;
    m_running = true;
    // The run's failure is shown here, while this window is still on
    // screen; the window closes once the box is dismissed.
    guarded(handle(), onStart);
    m_running = false;
}

}  // namespace farrowdeck::win32app
