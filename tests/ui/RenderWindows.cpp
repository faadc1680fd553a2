// Renders every window of the program, in its typical states, to PNG files
// for a person to look at: render_windows <folder>. Run it offscreen
// (scripts/render-windows.sh does).

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include <cstdio>

#include "testkit/SummaryStates.h"
#include "UiTestKit.h"
#include "forms/SummaryLines.h"
#include "ui/AboutForm.h"
#include "ui/OptionForm.h"
#include "ui/Texts.h"
#include "ui/InfoForm.h"
#include "ui/ProgressForm.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// Set once in main before the first render function runs, since save() builds every path from it:
// with the folder "out", the name "main-start" becomes out/main-start.png.
QString g_folder;
// Counts pictures that could not be written, dialogs that were never caught and a menu that did
// not appear. Nothing stops at a failure, so one run still renders the remaining windows, and main
// turns a count above zero into exit status 1.
int g_failures = 0;

// The .png suffix is what selects the image format. Names have to differ within a run, because a
// second picture of the same name replaces the first.
void save(QWidget* widget, const QString& name)
{
    const QString path = g_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "render_windows: cannot write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Shows a dialog through the program's own QtDialogs and grabs it while
// it is open.
void saveModal(const QString& name, const std::function<void()>& open)
{
    // The poller has to exist before open() is called: open() stays inside the dialog's own event
    // loop, so only something driven by that loop can reach the dialog.
    Poller poller([&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog may not be up yet at the first calls; returning false asks for another try.
        if (modal == nullptr || !modal->isVisible())
            return false;
        save(modal, name);
        // Closing comes after the grab and ends the modal loop, which lets open() return.
        modal->close();
        return true;
    });
    open();
    // Catches a dialog that ended, or was given up on, before its picture was taken; save() was
    // not reached then and could not count it.
    if (!poller.done())
        ++g_failures;
}

void renderMainWindow()
{
    // Both are declared before the window so that they outlive it.
    ScriptedDialogs dialogs;
    ScriptedShell shell;
    TformMain window(dialogs, shell, {}, "/opt/farrowdeck/");
    activate(&window);
    save(&window, "main-start");

    // The same window goes through all the remaining pictures, so the states add up: the file
    // name, password and preset set here are still there in the later ones. Moving a step changes
    // every picture after it.
    window.fnEdit->setText("/home/user/Documents/holiday photos.tar");
    window.passEdit->setText("secret");
    window.spzList->setCurrentRow(3);
    window.spzList->setFocus();
    save(&window, "main-preset-chosen");

    // click() emits clicked() as a user's click does, which setChecked() would not, so handlers
    // tied to either signal run.
    window.customChk->click();
    window.splitSizeEdit->setText("1.5");
    window.unitCombo->setCurrentIndex(1);
    save(&window, "main-custom-size");

    window.dontSplitChk->click();
    window.showPassChk->click();
    save(&window, "main-crypt-only-password-shown");

    // popup() returns at once, where exec() would block until the menu closed and leave no chance
    // to grab it.
    window.ProgX->popup(window.mapToGlobal(QPoint(0, 0)));
    if (!QTest::qWaitForWindowExposed(window.ProgX))
        ++g_failures;
    save(window.ProgX, "main-menu");
    window.ProgX->hide();
}

void renderSummary()
{
    for (const SummaryState& state : summaryStates()) {
        // A new window for each state keeps texts of one summary from showing up in the next.
        TformInfo summary(nullptr);
        summary.showSummary(forms::summaryLines(state.job, numberSeparators(QLocale::c())));
        summary.show();
        save(&summary, QStringLiteral("summary-") + QLatin1String(state.name));
    }
}

void renderOptions()
{
    // The rows are a selection, not every combination; between them both stub kinds and both
    // protections appear.
    const struct {
        const char* name;
        ContextMenuState entries;
        bool onLinux;
        bool strong;
    } states[] = {
        {"entries-in-place-classic", ContextMenuState::InPlace, false, false},
        {"entries-missing-linux-strong", ContextMenuState::Absent, true, true},
        {"entries-partly", ContextMenuState::Partly, false, false},
        {"no-registrar", ContextMenuState::NoRegistrar, false, true},
    };
    for (const auto& state : states) {
        TformOption form(nullptr);
        form.showEntries(state.entries);
        (state.onLinux ? form.stubLinuxRadio : form.stubWindowsRadio)->setChecked(true);
        (state.strong ? form.strongRadio : form.classicRadio)->setChecked(true);
        form.show();
        save(&form, QStringLiteral("option-") + QLatin1String(state.name));
    }
}

void renderAbout()
{
    ScriptedShell shell;
    TformAbout about(nullptr, shell);
    about.show();
    save(&about, QStringLiteral("about"));
}

void renderProgress()
{
    SplitJob job;
    ScriptedDialogs dialogs;
    TformProgress progress(nullptr, job, dialogs);
    progress.changeOperation("Writing ../Documents/holiday photos.3");
    progress.changeProgress(40);
    progress.show();
    save(&progress, "progress");
    progress.Timer1->stop();
}

void renderMessages()
{
    // The real dialogs are needed here, because the boxes themselves are the subject; scripted
    // ones would only hand back answers.
    QtDialogs dialogs;
    saveModal("prompt", [&] {
        dialogs.ShowMessageBeep(nullptr, "Please fill file name", MessageKind::Information,
                                MessageButtons::Ok, PromptBeep);
    });
    saveModal("overwrite-question", [&] {
        dialogs.ShowMessageBeep(nullptr, "/home/user/out/holiday photos.exe already exist\roverwrite ?",
                                MessageKind::Confirmation, MessageButtons::YesNo, QuestionBeep);
    });
    saveModal("error-box", [&] {
        showErrorBox(dialogs, nullptr, "Fatal error : cannot find \r/opt/farrowdeck/stubW/stub.exe");
    });
    saveModal("folder-chooser",
              [&] { dialogs.BrowseForFolder(nullptr, "Split to :", QDir::tempPath()); });
}

}  // namespace

// Exits with 2 when the folder argument is missing, with 1 when the folder cannot be created or a
// picture failed, and with 0 otherwise.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_windows <folder>\n");
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    // mkpath() creates missing parents and also succeeds when the folder exists, so a rerun into
    // the same folder works.
    if (!QDir().mkpath(g_folder)) {
        std::fprintf(stderr, "render_windows: cannot create %s\n", argv[1]);
        return 1;
    }
    // Set before any window is built, so that the machine's regional settings do not alter the
    // pictures.
    QLocale::setDefault(QLocale::c());
    renderMainWindow();
    renderSummary();
    renderOptions();
    renderAbout();
    renderProgress();
    renderMessages();
    return g_failures == 0 ? 0 : 1;
}
