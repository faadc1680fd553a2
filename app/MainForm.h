#pragma once
// The main window: the inputs of one job, the GO button that prepares and
// runs it, and the menu. It also holds the job and the progress sink for the
// life of the program.

#include <QMainWindow>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

#include "forms/MainFormState.h"
#include "pack/SplitJob.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QMenu;
class QPushButton;

namespace farrowdeck {

class Dialogs;
class Shell;
class TformAbout;
class TformInfo;
class TVAppOption;

namespace look {
class RoundedShape;
}

// What the menu's entries lead to. The code of the options and About windows
// fills these in when it sets itself up with the window; an entry whose
// handler is unset does nothing. A handler may raise: the failure is shown in
// the error box like any other.
struct MainMenuHandlers {
    std::function<void()> quickStart;  // "Quick start"
    std::function<void()> option;      // "Option"
    std::function<void()> products;    // "Products"
    std::function<void()> about;       // "About Me"
};

class TformMain : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` is the command line without the program's name; only the
    // first is used. `appFolder` is where stubW/stub.exe is found (with a
    // trailing "/"); empty means the folder of the running executable.
    // `dialogs` shows every modal dialog and `shell` takes every request to
    // the desktop, this window's and those of the windows it opens; both
    // must outlive it.
    TformMain(Dialogs& dialogs, Shell& shell, QStringList arguments = {}, std::string appFolder = {});
    ~TformMain() override;

    // Controls, under the designer's names.
    look::RoundedShape* Shape1 = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel1 = nullptr;
    look::RoundedShape* Shape2 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Bevel2 = nullptr;
    look::RoundedShape* Shape3 = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLineEdit* fnEdit = nullptr;
    QPushButton* openBtn = nullptr;
    QLineEdit* passEdit = nullptr;
    QCheckBox* showPassChk = nullptr;
    QCheckBox* dontSplitChk = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* customChk = nullptr;
    QLineEdit* splitSizeEdit = nullptr;
    QComboBox* unitCombo = nullptr;
    QListWidget* spzList = nullptr;
    QPushButton* goBtn = nullptr;

    // The menu "ProgX" and its entries.
    QMenu* ProgX = nullptr;
    QAction* quickStartAct = nullptr;
    QAction* optionAct = nullptr;
    QAction* Products1 = nullptr;
    QAction* aboutAct = nullptr;

    MainMenuHandlers menuHandlers;

    Dialogs& dialogs() const { return m_dialogs; }
    // The program's folder, with its trailing "/".
    const std::string& appFolder() const { return m_job.appFolder; }
    // The job of the last GO, as far as its preparation got.
    const SplitJob& splitJob() const { return m_job; }

    // The option holder, loaded at creation.
    TVAppOption& option() const { return *m_option; }
    TformAbout* aboutWindow() const { return m_about; }

    // The row selected in spzList, -1 when none.
    int selectedPresetIndex() const;

public slots:
    void customChkClick();
    void dontSplitChkClick();
    void showPassChkClick();
    void openBtnClick();
    // Job preparation: checks, summary, folder, clash, then the run.
    void goBtnClick();
    // The run, started by the progress window's timer.
    void goSplit();

    void quickstartActExecute();
    void optionActExecute();
    void Products1Click();
    void aboutActExecute();

    // The first of the dropped paths, when it is no folder, becomes the
    // file name.
    void dropFiles(const QList<QUrl>& urls);

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildControls(QWidget* client);
    void buildHeadings(QWidget* client);
    void buildFileAndPassword(QWidget* client);
    void buildSplitSize(QWidget* client);
    void buildMenu();
    void fillPresets();
    void wireMenu();
    void runMenuHandler(const std::function<void()>& handler);

    // The split-size controls as the state says, and the focus it sends.
    void paintSplitControls();
    void moveFocus(forms::FocusTarget target);
    // An input problem: the message, then the focus on the control to mend.
    void prompt(const QString& message, forms::FocusTarget focus);

    // What GO asks of this window (MainFormJob.cpp).
    friend class WindowGoFace;

    Dialogs& m_dialogs;
    Shell& m_shell;
    QStringList m_arguments;
    QString m_lastOpened;
    bool m_shown = false;
    SplitJob m_job;
    ProgressSink m_sink;
    forms::MainFormState m_splitControls;
    std::unique_ptr<TVAppOption> m_option;  // the one option holder
    TformAbout* m_about = nullptr;          // hidden until "About Me"; goes with this window
};

}  // namespace farrowdeck
