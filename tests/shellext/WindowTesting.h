#pragma once
// Helpers for driving modal windows offscreen.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace farrowdeck::test {

// Runs `show`, which enters a modal loop (exec() somewhere), while polling
// until a window of type Window is the visible active modal window; then runs
// `act` on it once. Should none show up before the deadline, whatever modal
// window there is gets closed so that the test fails instead of hanging.
// Returns whether `act` ran.
template <typename Window>
bool whileModal(const std::function<void()>& show, const std::function<void(Window&)>& act,
                int deadlineMs = 5000)
{
    bool acted = false;
    QDeadlineTimer deadline(deadlineMs);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted)
            return;
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window != nullptr && window->isVisible()) {
            acted = true;
            act(*window);
        } else if (deadline.hasExpired()) {
            poll.stop();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start();
    show();
    return acted;
}

// Saves a picture of `window` for a person to look at.
inline bool savePicture(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(FD_SCREENS_DIR));
    return window->grab().save(QStringLiteral(FD_SCREENS_DIR "/") + name);
}

}  // namespace farrowdeck::test
