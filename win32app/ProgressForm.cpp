#include "win32app/ProgressForm.h"

#include <commctrl.h>

#include "forms/ErrorText.h"
#include "win32app/Messages.h"

namespace farrowdeck::win32app {
namespace {

namespace layout = forms::geometry::progressForm;

}  // namespace

TformProgress::TformProgress(HWND owner, SplitJob& job) : protocol(job, *this)
{
    // A dialog frame with the close box only, and no title text; painted
    // through a back buffer (WS_EX_COMPOSITED).
    create(owner, {L"TformProgress", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME | WS_EX_COMPOSITED,
                   clientSize(layout::client), true, {}, nullptr, 11, inactiveCaptionText()});
    addControl(cancelBtn, L"BUTTON", wide(forms::ProgressCancelCaption), BS_PUSHBUTTON | WS_TABSTOP, layout::cancelBtn);
    // A path too long for the line loses its middle, not its file name.
    addControl(operationLbl, L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS, layout::operationLbl);
    addHeading(headingPlace(layout::heading), wide(forms::ProgressHeading));
    const HWND bar = addControl(ProgressBar1, PROGRESS_CLASSW, L"", 0, layout::ProgressBar1);
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    setInitialFocus(cancelBtn);
}

TformProgress::~TformProgress()
{
    disarmTimer();
}

void TformProgress::showOperation(const std::string& text)
{
    setWindowText(control(operationLbl), wide(text));
}

void TformProgress::showPercent(std::int32_t percent)
{
    SendMessageW(control(ProgressBar1), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void TformProgress::armTimer()
{
    SetTimer(handle(), Timer1, forms::ProgressTimerInterval, nullptr);
    m_timerOn = true;
}

void TformProgress::disarmTimer()
{
    if (m_timerOn)
        KillTimer(handle(), Timer1);
    m_timerOn = false;
}

void TformProgress::pumpMessages()
{
    win32app::pumpMessages();
}

void TformProgress::showError(const std::string& text)
{
    // While this window is still on screen, over it.
    MessageBoxW(handle(), wide(forms::displayLines(text)).c_str(), wide(forms::ApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
}

void TformProgress::onCommand(int id, int, HWND)
{
    // Cancel asks the run to stop at its next block; the run's own end
    // closes the window.
    if (id == cancelBtn)
        protocol.cancelPressed();
}

bool TformProgress::onMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result)
{
    if (message != WM_TIMER || wParam != Timer1)
        return false;
    protocol.timerTick();
    result = 0;
    return true;
}

}  // namespace farrowdeck::win32app
