#pragma once
// The application object. Its one addition is the last line of defence of
// the error rule: a failure that a handler let through is shown in the error
// box here instead of unwinding through Qt's event dispatch. Handlers catch
// their own failures; this only catches what slipped past them.

#include <QApplication>

namespace farrowdeck {

class Dialogs;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Where the error box is shown; the program sets it once at start.
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* m_dialogs = nullptr;
};

}  // namespace farrowdeck
