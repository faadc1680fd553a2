#pragma once
// Helpers for driving the windows offscreen: a poller that acts inside
// modal loops, a temporary application folder with a stand-in stub, and
// small conversions.

#include <QApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ScriptedDialogs.h"
#include "ScriptedShell.h"
#include "app/MainForm.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {

// Calls `step` over and over from the event loop, including the nested loops
// of modal windows and the run's message pumping, until it returns true.
// After `timeoutMs` it gives up, notes the timeout and closes the modal
// windows so that the test can go on and fail.
class Poller : public QObject {
public:
    explicit Poller(std::function<bool()> step, int timeoutMs = 20000);

    bool done() const { return m_done; }
    bool timedOut() const { return m_timedOut; }

private:
    void poll();

    std::function<bool()> m_step;
    QTimer m_timer;
    qint64 m_deadline = 0;
    bool m_done = false;
    bool m_timedOut = false;
};

// The visible top-level window of type T, or nullptr.
template <typename T>
T* visibleTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
}

// A temporary tree for one test: an application folder whose stub is a
// stand-in of `stubLength` bytes, a source folder and an output folder.
class JobFolders {
public:
    explicit JobFolders(std::int64_t stubLength = 1000);

    const std::string& root() const { return m_dir.path(); }
    // With the trailing "/".
    std::string appFolder() const { return m_dir.file("app/"); }
    std::string stubPath() const { return m_dir.file("app/stubW/stub.exe"); }
    std::string sourceFolder() const { return m_dir.file("src/"); }
    std::string outputFolder() const { return m_dir.file("out"); }
    std::int64_t stubLength() const { return m_stubLength; }

    // Writes a source file of `length` patterned bytes under src/.
    std::string source(const std::string& name, std::size_t length, std::uint32_t seed = 7) const;

private:
    TempDir m_dir;
    std::int64_t m_stubLength;
};

// The main window's inputs for one job.
struct Inputs {
    QString file;
    QString password;
    bool cryptOnly = false;
    bool custom = false;
    QString size;
    int unit = 0;
    int preset = -1;
};

// The main window over a temporary application folder with a stand-in stub,
// answering its dialogs and its requests to the desktop from scripts.
struct JobWindow {
    JobFolders folders;
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    std::unique_ptr<TformMain> window;

    explicit JobWindow(std::int64_t stubLength = 1000);
    // Fills the inputs the way a user would, ticking boxes by clicks.
    void fill(const Inputs& in) const;
};

// The bytes the header adds after the stub for a source and a password.
std::int64_t headerBytes(const std::string& sourceName, const std::string& password);

inline QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Makes `window` the active window and waits for it; focus checks need it.
bool activate(QWidget* window);

}  // namespace farrowdeck::test

Q_DECLARE_METATYPE(farrowdeck::test::Inputs)
