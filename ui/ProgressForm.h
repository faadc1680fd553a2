#pragma once
// The progress window: the modal window inside which one run takes place.
// Showing it arms a 200 ms one-shot timer; the run starts from that tick,
// inside the window's modal loop, and pumps events so that Cancel stays live.
// What it does when is forms::ProgressProtocol's; this class draws it.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

#include "forms/ProgressProtocol.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace farrowdeck {

struct SplitJob;
class Dialogs;

namespace look {
class RoundedShape;
}

class TformProgress : public QDialog, private forms::ProgressFace {
    Q_OBJECT
    // First, so that onStart below can name its start callback.
    Dialogs& m_dialogs;
    forms::ProgressProtocol m_protocol;

public:
    // Reads and writes `job.cancelRequested`; shows a failure of the run in
    // `dialogs`' error box while the window is still on screen.
    TformProgress(QWidget* owner, SplitJob& job, Dialogs& dialogs);

    QPushButton* cancelBtn = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* operationLbl = nullptr;
    look::RoundedShape* Shape1 = nullptr;
    QFrame* Bevel4 = nullptr;
    QLabel* Label5 = nullptr;  // "Splitting.."
    QProgressBar* ProgressBar1 = nullptr;

    // Started once, from the timer's tick, after the window is shown. Unset,
    // the tick only processes pending events.
    std::function<void()>& onStart = m_protocol.onStart;

    // The run's reports, through the progress sink.
    void changeOperation(const QString& text);
    void changeProgress(std::int32_t percent);
    // Asks the window to close. During the run this only records the result;
    // the window goes once the run has returned to the tick.
    void finish();

    // True while onStart is executing.
    bool isRunning() const { return m_protocol.isRunning(); }

    // For the launch: the protocol the run is bound to, and the window as
    // the protocol sees it (the run pumps its messages).
    forms::ProgressProtocol& protocol() { return m_protocol; }
    forms::ProgressFace& face() { return *this; }

public slots:
    void Timer1Timer();
    void cancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    // The close box: before the run it ends the showing and no run takes
    // place; during the run it only records the result.
    void closeEvent(QCloseEvent* event) override;
    // Esc presses Cancel, which never closes the window by itself.
    void reject() override;

private:
    void showOperation(const std::string& text) override;
    void showPercent(std::int32_t percent) override;
    void armTimer() override;
    void disarmTimer() override;
    void pumpMessages() override;
    void showError(const std::string& text) override;
    void endModal(int result) override;
};

}  // namespace farrowdeck
