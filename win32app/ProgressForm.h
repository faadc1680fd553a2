#pragma once
// The window inside which one run takes place. Its behaviour is
// forms::ProgressProtocol's: shown, it arms a 200 ms one-shot timer; the
// tick starts the run on this thread, inside this window's modal loop; the
// run reports through the sink and pumps the messages between blocks, so
// Cancel (and Esc) stay live. This class draws it and gives the protocol
// the Win32 timer, pump, error box and modal end.

#include <cstdint>
#include <string>

#include "forms/ProgressProtocol.h"
#include "pack/SplitJob.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformProgress : public Form, public forms::ProgressFace {
public:
    enum Control { cancelBtn = IDCANCEL, operationLbl = 500, ProgressBar1 };
    static constexpr UINT_PTR Timer1 = 1;

    TformProgress(HWND owner, SplitJob& job);
    ~TformProgress() override;

    forms::ProgressProtocol protocol;

    // ProgressFace
    void showOperation(const std::string& text) override;
    void showPercent(std::int32_t percent) override;
    void armTimer() override;
    void disarmTimer() override;
    void pumpMessages() override;
    void showError(const std::string& text) override;
    void endModal(int result) override { Form::endModal(result); }

protected:
    void onShow() override { protocol.shown(); }
    void onCommand(int id, int code, HWND control) override;
    void onClose() override { protocol.closeRequested(); }
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    bool m_timerOn = false;
};

}  // namespace farrowdeck::win32app
