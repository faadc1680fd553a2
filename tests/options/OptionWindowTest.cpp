// The options window and the "Option" action, offscreen.

#include "WindowTesting.h"

#include "ScriptedDialogs.h"
#include "ScriptedShell.h"
#include "app/AppOption.h"
#include "pack/ArchiveError.h"
#include "testkit/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/Look.h"
#include "ui/OptionAction.h"
#include "ui/OptionForm.h"
#include "ui/Shell.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include <filesystem>
#include <optional>

using namespace farrowdeck;
namespace fs = std::filesystem;

namespace {

// Travels through the test table as an int and is cast back in closingGivesItsResult(), so the
// rows and closeBy() must agree on these values.
enum class Close { OkButton, Enter, CancelButton, Escape, CloseBox };

// Ends a shown window in one of the ways a user can. The keys go to the form and not to a button,
// so Enter and Esc depend on how the window as a whole handles them.
void closeBy(TformOption& form, Close how)
{
    switch (how) {
    case Close::OkButton: QTest::mouseClick(form.BitBtn1, Qt::LeftButton); break;
    case Close::Enter: QTest::keyClick(&form, Qt::Key_Return); break;
    case Close::CancelButton: QTest::mouseClick(form.cancelBtn, Qt::LeftButton); break;
    case Close::Escape: QTest::keyClick(&form, Qt::Key_Escape); break;
    // windowHandle() is null until the widget has a native window, so this branch needs a form
    // that has been shown. Closing the QWindow delivers a close event, as the window manager's
    // close box does.
    case Close::CloseBox: form.windowHandle()->close(); break;
    }
}

// An application folder with a registrar in it (a scripted shell starts
// nothing).
struct AppFolder {
    test::TempDir dir;
    QString path = QString::fromStdString(dir.path()) + QLatin1Char('/');

    AppFolder()
    {
        test::writeFile(dir.file(RegistrarFileName), "#!/bin/sh\n");
        fs::permissions(dir.file(RegistrarFileName), fs::perms(0755));
    }

    QString registrar() const { return path + QLatin1String(RegistrarFileName); }
    // The registrar's command line for turning the entries on or off.
    QStringList arguments(const QString& registrarSwitch) const
    {
        return {registrarSwitch, QStringLiteral("--silent"), QStringLiteral("--"),
                path + QLatin1String(ProgramFileName)};
    }
};

}  // namespace

class OptionWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layoutAsDesigned();
    void closingGivesItsResult_data();
    void closingGivesItsResult();
    void actionAppliesTheChoice_data();
    void actionAppliesTheChoice();
    void actionWithTheRealWindow();
    void choiceSurvivesARestart();
    void failedSaveStartsNothing();
    void missingRegistrarIsReported_data();
    void missingRegistrarIsReported();
    void registrarThatCannotStartIsReported_data();
    void registrarThatCannotStartIsReported();
    void realRegistrarInstallsAndRemovesTheEntries();
    void picture();

private:
    StubSystem m_system = StubSystem::Windows;
};

void OptionWindowTest::layoutAsDesigned()
{
    QWidget owner;
    TformOption form(&owner);
    QCOMPARE(form.size(), QSize(225, 170));
    QVERIFY(form.isWindow());
    QCOMPARE(form.parentWidget(), &owner);
    QCOMPARE(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(form.windowTitle().isEmpty());
    QCOMPARE(form.palette().color(QPalette::Window), QColor(216, 228, 248));

    const struct {
        QWidget* control;
        const char* name;
        QRect place;
    } places[] = {
        {form.Shape1, "Shape1", {8, 8, 65, 17}},
        {form.Bevel4, "Bevel4", {71, 17, 146, 2}},
        {form.BitBtn1, "BitBtn1", {24, 134, 75, 25}},
        {form.cancelBtn, "cancelBtn", {126, 134, 75, 25}},
    };
    for (const auto& row : places) {
        QCOMPARE(row.control->objectName(), QString::fromLatin1(row.name));
        QCOMPARE(row.control->geometry(), row.place);
    }
    QCOMPARE(form.Label5->text(), QStringLiteral("Option"));
    QCOMPARE(form.Label5->pos(), QPoint(16, 10));
    QCOMPARE(form.Bevel4->frameShadow(), QFrame::Sunken);
    QCOMPARE(form.CheckBox1->text(), QStringLiteral("Add shortcut to context menu"));
    QCOMPARE(form.CheckBox1->pos(), QPoint(16, 40));
    QVERIFY(form.CheckBox1->width() >= form.CheckBox1->sizeHint().width());
    // Which file managers get the entry, said in the window, in full view
    // between the box and the buttons.
    QCOMPARE(form.fileManagersLbl->text(), QStringLiteral("In GNOME Files, Nemo, Caja, Thunar and Dolphin"));
    QVERIFY(form.fileManagersLbl->geometry().top() >= form.CheckBox1->geometry().bottom());
    QVERIFY(form.fileManagersLbl->geometry().bottom() < form.BitBtn1->geometry().top());
    QVERIFY(form.rect().contains(form.fileManagersLbl->geometry()));
    QVERIFY(form.fileManagersLbl->heightForWidth(form.fileManagersLbl->width()) <=
            form.fileManagersLbl->height());
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("OK"));
    QVERIFY(form.BitBtn1->isDefault());
    QCOMPARE(form.cancelBtn->text(), QStringLiteral("Cancel"));
    QVERIFY(!form.cancelBtn->isDefault());
    // The system the sets run on, Windows unless told otherwise, between
    // the entry's note and the buttons.
    QCOMPARE(form.stubSystemLbl->text(), QStringLiteral("Self-extractor runs on:"));
    QCOMPARE(form.stubWindowsRadio->text(), QStringLiteral("Windows"));
    QCOMPARE(form.stubLinuxRadio->text(), QStringLiteral("Linux"));
    QVERIFY(form.stubWindowsRadio->isChecked());
    QVERIFY(!form.stubLinuxRadio->isChecked());
    QVERIFY(form.stubSystemLbl->geometry().top() > form.fileManagersLbl->geometry().bottom());
    for (QWidget* radio : {static_cast<QWidget*>(form.stubWindowsRadio), static_cast<QWidget*>(form.stubLinuxRadio)}) {
        QVERIFY(radio->geometry().top() > form.stubSystemLbl->geometry().bottom());
        QVERIFY(radio->geometry().bottom() < form.BitBtn1->geometry().top());
        QVERIFY(form.rect().contains(radio->geometry()));
        QVERIFY(radio->width() >= radio->sizeHint().width());
    }
    QVERIFY(!form.stubWindowsRadio->geometry().intersects(form.stubLinuxRadio->geometry()));
    QCOMPARE(form.CheckBox1->nextInFocusChain(), form.stubWindowsRadio);
    QCOMPARE(form.stubWindowsRadio->nextInFocusChain(), form.stubLinuxRadio);
    QCOMPARE(form.stubLinuxRadio->nextInFocusChain(), form.BitBtn1);
    QCOMPARE(form.BitBtn1->nextInFocusChain(), form.cancelBtn);
}

// QtTest runs closingGivesItsResult() once for each row. A streamed value must have its column's
// type, hence the casts of the enum to int.
void OptionWindowTest::closingGivesItsResult_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << int(Close::OkButton) << TformOption::ResultOk;
    QTest::newRow("Enter presses OK") << int(Close::Enter) << TformOption::ResultOk;
    QTest::newRow("Cancel button") << int(Close::CancelButton) << TformOption::ResultCancel;
    QTest::newRow("Esc") << int(Close::Escape) << TformOption::ResultCancel;
    QTest::newRow("close box") << int(Close::CloseBox) << TformOption::ResultCancel;
}

void OptionWindowTest::closingGivesItsResult()
{
    QFETCH(int, how);
    QFETCH(int, result);
    QWidget owner;
    TformOption form(&owner);
    // As the program shows it: through its own dialogs.
    QtDialogs dialogs;
    int got = -1;
    // The first lambda stays inside showOptions() until the form closes, so the second has to act
    // while the first is still running.
    QVERIFY(test::whileModal<TformOption>([&] { got = dialogs.showOptions(form); },
                                          [&](TformOption& shown) { closeBy(shown, Close(how)); }));
    QCOMPARE(got, result);
    // Reading the form after it closed also needs it to be alive: it is on the stack, so closing
    // may hide it but must not delete it.
    QVERIFY(!form.isVisible());
}

void OptionWindowTest::actionAppliesTheChoice_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("clickBox");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("shownTicked");
    QTest::addColumn<int>("afterwards");
    QTest::addColumn<QString>("registrarSwitch");  // empty: nothing saved, nothing run

    const int ok = TformOption::ResultOk;
    const int cancel = TformOption::ResultCancel;
    QTest::newRow("on, OK unchanged") << 1 << false << ok << true << 1 << "--register";
    QTest::newRow("off, OK unchanged") << 0 << false << ok << false << 0 << "--unregister";
    QTest::newRow("7 shows ticked, OK stores 1") << 7 << false << ok << true << 1 << "--register";
    QTest::newRow("7 unticked, OK stores 0") << 7 << true << ok << true << 0 << "--unregister";
    QTest::newRow("on, untick, OK") << 1 << true << ok << true << 0 << "--unregister";
    QTest::newRow("off, tick, OK") << 0 << true << ok << false << 1 << "--register";
    QTest::newRow("on, untick, Cancel") << 1 << true << cancel << true << 1 << "";
    QTest::newRow("off, tick, Cancel") << 0 << true << cancel << false << 0 << "";
}

void OptionWindowTest::actionAppliesTheChoice()
{
    QFETCH(int, stored);
    QFETCH(bool, clickBox);
    QFETCH(int, result);
    QFETCH(bool, shownTicked);
    QFETCH(int, afterwards);
    QFETCH(QString, registrarSwitch);

    AppFolder app;
    QWidget owner;
    std::int32_t option = stored;
    int saves = 0;
    std::int32_t savedValue = -1;
    std::optional<bool> shown;
    QWidget* shownOver = nullptr;

    test::ScriptedDialogs dialogs;
    dialogs.options(result, [&](TformOption& form) {
        shown = form.CheckBox1->isChecked();
        shownOver = form.parentWidget();
        if (clickBox)
            form.CheckBox1->click();
    });
    // After Cancel nothing may start: the script then holds no step.
    test::ScriptedShell shell;
    if (!registrarSwitch.isEmpty())
        shell.starting(app.registrar(), app.arguments(registrarSwitch));
    runOptionAction(dialogs, shell, &owner, option, m_system, [&] { ++saves; savedValue = option; }, app.path);

    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QCOMPARE(shown, std::optional<bool>(shownTicked));
    QCOMPARE(shownOver, &owner);
    QCOMPARE(option, afterwards);
    QVERIFY2(owner.findChildren<TformOption*>().isEmpty(), "the window is freed");
    if (registrarSwitch.isEmpty()) {
        QCOMPARE(saves, 0);
        return;
    }
    QCOMPARE(saves, 1);
    QCOMPARE(savedValue, afterwards);
}

void OptionWindowTest::actionWithTheRealWindow()
{
    AppFolder app;
    QWidget owner;
    std::int32_t option = 1;
    // The program's own dialogs: the window is shown by exec().
    QtDialogs dialogs;
    test::ScriptedShell shell;
    shell.starting(app.registrar(), app.arguments(QStringLiteral("--unregister")));
    const bool acted = test::whileModal<TformOption>(
        [&] { runOptionAction(dialogs, shell, &owner, option, m_system, [] {}, app.path); },
        [&](TformOption& form) {
            QVERIFY(form.CheckBox1->isChecked());
            QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
    QVERIFY(acted);
    QCOMPARE(option, 0);
    FD_VERIFY_SCRIPT(shell);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionWindowTest::choiceSurvivesARestart()
{
    AppFolder app;
    test::TempDir config;
    const QString settings = QString::fromStdString(config.file("Quorvane/Farrowdeck.ini"));
    std::optional<bool> shown;
    std::optional<bool> shownLinux;
    // Both boxes are turned over at each showing.
    const auto turnOver = [&](TformOption& form) {
        shown = form.CheckBox1->isChecked();
        shownLinux = form.stubLinuxRadio->isChecked();
        form.CheckBox1->click();
        (form.stubLinuxRadio->isChecked() ? form.stubWindowsRadio : form.stubLinuxRadio)->click();
    };
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk, turnOver).options(TformOption::ResultOk, turnOver);
    test::ScriptedShell shell;
    shell.starting(app.registrar(), app.arguments(QStringLiteral("--unregister")))
        .starting(app.registrar(), app.arguments(QStringLiteral("--register")));

    QWidget owner;
    {
        TVAppOption first(settings);
        first.Load();
        QCOMPARE(first.AddToContextMenu, 1);
        QCOMPARE(first.SelfExtractorRunsOn, StubSystem::Windows);
        runOptionAction(dialogs, shell, &owner, first.AddToContextMenu, first.SelfExtractorRunsOn,
                        [&] { first.Save(); }, app.path);
        QCOMPARE(shown, std::optional<bool>(true));
    }
    // The next start of the program shows what the box showed at OK.
    TVAppOption second(settings);
    second.Load();
    QCOMPARE(second.AddToContextMenu, 0);
    QCOMPARE(second.SelfExtractorRunsOn, StubSystem::Linux);
    runOptionAction(dialogs, shell, &owner, second.AddToContextMenu, second.SelfExtractorRunsOn,
                    [&] { second.Save(); }, app.path);
    QCOMPARE(shown, std::optional<bool>(false));
    QCOMPARE(shownLinux, std::optional<bool>(true));
    TVAppOption third(settings);
    third.Load();
    QCOMPARE(third.AddToContextMenu, 1);
    QCOMPARE(third.SelfExtractorRunsOn, StubSystem::Windows);
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
}

void OptionWindowTest::failedSaveStartsNothing()
{
    AppFolder app;
    test::TempDir config;
    test::writeFile(config.file("Quorvane"), "a file where the folder should be");
    TVAppOption option(QString::fromStdString(config.file("Quorvane/Farrowdeck.ini")));
    QWidget owner;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk);
    test::ScriptedShell shell;  // no step: any start fails the test
    try {
        runOptionAction(dialogs, shell, &owner, option.AddToContextMenu, option.SelfExtractorRunsOn,
                        [&] { option.Save(); }, app.path);
        QFAIL("the failed save was not raised");
    } catch (const ArchiveError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to set data for 'addToContextMenu'"));
    }
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionWindowTest::missingRegistrarIsReported_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("no registrar") << false;
    QTest::newRow("a folder of that name") << true;
}

void OptionWindowTest::missingRegistrarIsReported()
{
    QFETCH(bool, folderInItsPlace);
    test::TempDir dir;
    if (folderInItsPlace)
        fs::create_directories(dir.file(RegistrarFileName));
    const QString appFolder = QString::fromStdString(dir.path()) + QLatin1Char('/');
    QWidget owner;
    std::int32_t option = 0;
    int saves = 0;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk, [](TformOption& form) { form.CheckBox1->setChecked(true); });
    test::ScriptedShell shell;  // no step: any start fails the test
    try {
        runOptionAction(dialogs, shell, &owner, option, m_system, [&] { ++saves; }, appFolder);
        QFAIL("a missing registrar went unreported");
    } catch (const ArchiveError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Cannot find ") + appFolder + QStringLiteral("farrowdeck-shellext"));
    }
    QCOMPARE(saves, 1);  // the choice itself is kept
    QCOMPARE(option, 1);
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionWindowTest::registrarThatCannotStartIsReported_data()
{
    QTest::addColumn<bool>("desktop");
    // The shell says no; and the desktop's own start of a registrar that
    // lost its execute permission.
    QTest::newRow("start refused") << false;
    QTest::newRow("not executable") << true;
}

void OptionWindowTest::registrarThatCannotStartIsReported()
{
    QFETCH(bool, desktop);
    AppFolder app;
    QWidget owner;
    std::int32_t option = 1;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk);
    test::ScriptedShell script;
    DesktopShell desktopShell;
    if (desktop)
        fs::permissions(app.dir.file(RegistrarFileName), fs::perms(0644));
    else
        script.starting(app.registrar(), app.arguments(QStringLiteral("--register")), false);
    Shell& shell = desktop ? static_cast<Shell&>(desktopShell) : script;
    try {
        runOptionAction(dialogs, shell, &owner, option, m_system, [] {}, app.path);
        QFAIL("a failed start went unreported");
    } catch (const ArchiveError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Cannot start ") + app.path + QStringLiteral("farrowdeck-shellext"));
    }
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(script);
}

void OptionWindowTest::realRegistrarInstallsAndRemovesTheEntries()
{
    // The application folder as it ships: the registrar and the program.
    test::TempDir dir;
    fs::copy_file(FD_REGISTRAR_PATH, dir.file(RegistrarFileName));
    test::writeFile(dir.file(ProgramFileName), "#!/bin/sh\n");
    fs::permissions(dir.file(ProgramFileName), fs::perms(0755));
    const QString appFolder = QString::fromStdString(dir.path()) + QLatin1Char('/');

    // The registrar inherits our environment.
    test::TempDir data;
    test::TempDir config;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    const QString nemoAction = QString::fromStdString(data.file("nemo/actions/farrowdeck-pack.nemo_action"));
    const QString thunarActions = QString::fromStdString(config.file("Thunar/uca.xml"));

    QWidget owner;
    std::int32_t option = 0;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk, [](TformOption& form) { form.CheckBox1->setChecked(true); })
        .options(TformOption::ResultOk, [](TformOption& form) { form.CheckBox1->setChecked(false); });
    // The program's own shell: the registrar really runs.
    DesktopShell shell;
    runOptionAction(dialogs, shell, &owner, option, m_system, [] {}, appFolder);
    // Thunar's file is written last, so once it is there the rest is too.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(thunarActions), 10000);
    // The registrar renames a whole entry into place, so what exists is complete.
    QFile entry(nemoAction);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("\nExec=\"" + appFolder.toUtf8() + "farrowdeck\" %U\n"));

    runOptionAction(dialogs, shell, &owner, option, m_system, [] {}, appFolder);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(nemoAction) && !QFile::exists(thunarActions), 10000);
    qputenv("XDG_DATA_HOME", oldDataHome);
    qputenv("XDG_CONFIG_HOME", oldConfigHome);
    FD_VERIFY_SCRIPT(dialogs);
}

void OptionWindowTest::picture()
{
    QWidget owner;
    TformOption form(&owner);
    form.CheckBox1->setChecked(true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(test::savePicture(&form, QStringLiteral("OptionForm.png")));
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(OptionWindowTest)
#include "OptionWindowTest.moc"
