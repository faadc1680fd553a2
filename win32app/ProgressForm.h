#pragma once
// The window inside which one run takes place. Shown modally, it arms a
// 200 ms one-shot timer; the tick starts the run (onStart) on this thread,
// inside this window's modal loop. The run reports through the progress
// sink bound to changeOperation, changeProgress and finish, and pumps the
// messages between blocks, so Cancel (and Esc) stay live: they only set the
// job's cancelRequested. A close request ends the showing before the run
// starts; during the run it only sets the result, and the window goes when
// the run has ended.

#include <cstdint>
#include <functional>
#include <string>

#include "pack/SplitJob.h"
#include "win32app/Form.h"

namespace farrowdeck::win32app {

class TformProgress : public Form {
public:
    enum Control { cancelBtn = IDCANCEL, operationLbl = 500, ProgressBar1 };
    static constexpr UINT_PTR Timer1 = 1;
    static constexpr UINT Timer1Interval = 200;

    TformProgress(HWND owner, SplitJob& job);
    ~TformProgress() override;

    // The run; unset: the tick only pumps the messages.
    std::function<void()> onStart;

    void changeOperation(const std::string& utf8Text);
    void changeProgress(std::int32_t percent);
    // The run's last step: ends the showing once the tick has returned.
    void finish();

protected:
    void onShow() override;
    void onCommand(int id, int code, HWND control) override;
    void onClose() override;
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Timer1Timer();

    SplitJob& m_job;
    bool m_running = false;
    bool m_timerOn = false;
};

}  // namespace farrowdeck::win32app
