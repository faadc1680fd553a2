// The options window and the "Option" action, offscreen.

#include "WindowTesting.h"

#include "app/AppOption.h"
#include "pack/ArchiveError.h"
#include "testkit/TempDir.h"
#include "ui/Look.h"
#include "ui/OptionAction.h"
#include "ui/OptionForm.h"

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

enum class Close { OkButton, Enter, CancelButton, Escape, CloseBox };

void closeBy(TformOption& form, Close how)
{
    switch (how) {
    case Close::OkButton: QTest::mouseClick(form.BitBtn1, Qt::LeftButton); break;
    case Close::Enter: QTest::keyClick(&form, Qt::Key_Return); break;
    case Close::CancelButton: QTest::mouseClick(form.cancelBtn, Qt::LeftButton); break;
    case Close::Escape: QTest::keyClick(&form, Qt::Key_Escape); break;
    case Close::CloseBox: form.windowHandle()->close(); break;
    }
}

struct Start {
    QString program;
    QStringList arguments;
};

// An application folder with a registrar in it (the seam starts nothing).
struct AppFolder {
    test::TempDir dir;
    QString path = QString::fromStdString(dir.path()) + QLatin1Char('/');

    AppFolder()
    {
        test::writeFile(dir.file(RegistrarFileName), "#!/bin/sh\n");
        fs::permissions(dir.file(RegistrarFileName), fs::perms(0755));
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
    int got = -1;
    QVERIFY(test::whileModal<TformOption>([&] { got = form.exec(); },
                                          [&](TformOption& shown) { closeBy(shown, Close(how)); }));
    QCOMPARE(got, result);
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
    QList<Start> starts;
    std::optional<bool> shown;

    OptionActionSeams seams;
    seams.showModal = [&](TformOption& form) {
        shown = form.CheckBox1->isChecked();
        if (clickBox)
            form.CheckBox1->click();
        return result;
    };
    seams.startDetached = [&](const QString& program, const QStringList& arguments) {
        starts.append({program, arguments});
        return true;
    };
    runOptionAction(&owner, option, m_system, [&] { ++saves; savedValue = option; }, app.path, seams);

    QCOMPARE(shown, std::optional<bool>(shownTicked));
    QCOMPARE(option, afterwards);
    QVERIFY2(owner.findChildren<TformOption*>().isEmpty(), "the window is freed");
    if (registrarSwitch.isEmpty()) {
        QCOMPARE(saves, 0);
        QVERIFY(starts.isEmpty());
        return;
    }
    QCOMPARE(saves, 1);
    QCOMPARE(savedValue, afterwards);
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].program, app.path + QStringLiteral("farrowdeck-shellext"));
    QCOMPARE(starts[0].arguments, (QStringList{registrarSwitch, QStringLiteral("--silent"),
                                               QStringLiteral("--"), app.path + QStringLiteral("farrowdeck")}));
}

void OptionWindowTest::actionWithTheRealWindow()
{
    AppFolder app;
    QWidget owner;
    std::int32_t option = 1;
    QList<Start> starts;
    OptionActionSeams seams;
    seams.startDetached = [&](const QString& program, const QStringList& arguments) {
        starts.append({program, arguments});
        return true;
    };
    const bool acted = test::whileModal<TformOption>(
        [&] { runOptionAction(&owner, option, m_system, [] {}, app.path, seams); },
        [&](TformOption& form) {
            QVERIFY(form.CheckBox1->isChecked());
            QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
    QVERIFY(acted);
    QCOMPARE(option, 0);
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].arguments.value(0), QStringLiteral("--unregister"));
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionWindowTest::choiceSurvivesARestart()
{
    AppFolder app;
    test::TempDir config;
    const QString settings = QString::fromStdString(config.file("Quorvane/Farrowdeck.ini"));
    OptionActionSeams seams;
    seams.startDetached = [](const QString&, const QStringList&) { return true; };
    std::optional<bool> shown;
    std::optional<bool> shownLinux;
    seams.showModal = [&](TformOption& form) {
        shown = form.CheckBox1->isChecked();
        shownLinux = form.stubLinuxRadio->isChecked();
        form.CheckBox1->click();
        (form.stubLinuxRadio->isChecked() ? form.stubWindowsRadio : form.stubLinuxRadio)->click();
        return TformOption::ResultOk;
    };

    QWidget owner;
    {
        TVAppOption first(settings);
        first.Load();
        QCOMPARE(first.AddToContextMenu, 1);
        QCOMPARE(first.SelfExtractorRunsOn, StubSystem::Windows);
        runOptionAction(&owner, first.AddToContextMenu, first.SelfExtractorRunsOn, [&] { first.Save(); }, app.path, seams);
        QCOMPARE(shown, std::optional<bool>(true));
    }
    // The next start of the program shows what the box showed at OK.
    TVAppOption second(settings);
    second.Load();
    QCOMPARE(second.AddToContextMenu, 0);
    QCOMPARE(second.SelfExtractorRunsOn, StubSystem::Linux);
    runOptionAction(&owner, second.AddToContextMenu, second.SelfExtractorRunsOn, [&] { second.Save(); }, app.path, seams);
    QCOMPARE(shown, std::optional<bool>(false));
    QCOMPARE(shownLinux, std::optional<bool>(true));
    TVAppOption third(settings);
    third.Load();
    QCOMPARE(third.AddToContextMenu, 1);
    QCOMPARE(third.SelfExtractorRunsOn, StubSystem::Windows);
}

void OptionWindowTest::failedSaveStartsNothing()
{
    AppFolder app;
    test::TempDir config;
    test::writeFile(config.file("Quorvane"), "a file where the folder should be");
    TVAppOption option(QString::fromStdString(config.file("Quorvane/Farrowdeck.ini")));
    QWidget owner;
    int starts = 0;
    OptionActionSeams seams;
    seams.showModal = [](TformOption&) { return TformOption::ResultOk; };
    seams.startDetached = [&](const QString&, const QStringList&) { ++starts;
        return true; };
    try {
        runOptionAction(&owner, option.AddToContextMenu, option.SelfExtractorRunsOn, [&] { option.Save(); }, app.path, seams);
        QFAIL("the failed save was not raised");
    } catch (const ArchiveError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to set data for 'addToContextMenu'"));
    }
    QCOMPARE(starts, 0);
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
    int starts = 0;
    OptionActionSeams seams;
    seams.showModal = [](TformOption& form) {
        form.CheckBox1->setChecked(true);
        return TformOption::ResultOk;
    };
    seams.startDetached = [&](const QString&, const QStringList&) { ++starts;
        return true; };
    try {
        runOptionAction(&owner, option, m_system, [&] { ++saves; }, appFolder, seams);
        QFAIL("a missing registrar went unreported");
    } catch (const ArchiveError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Cannot find ") + appFolder + QStringLiteral("farrowdeck-shellext"));
    }
    QCOMPARE(saves, 1);  // the choice itself is kept
    QCOMPARE(option, 1);
    QCOMPARE(starts, 0);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionWindowTest::registrarThatCannotStartIsReported()
{
    AppFolder app;
    QWidget owner;
    std::int32_t option = 1;
    OptionActionSeams seams;
    seams.showModal = [](TformOption&) { return TformOption::ResultOk; };
    seams.startDetached = [](const QString&, const QStringList&) { return false; };
    try {
        runOptionAction(&owner, option, m_system, [] {}, app.path, seams);
        QFAIL("a failed start went unreported");
    } catch (const ArchiveError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Cannot start ") + app.path + QStringLiteral("farrowdeck-shellext"));
    }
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
    bool tick = true;
    OptionActionSeams seams;
    seams.showModal = [&](TformOption& form) {
        form.CheckBox1->setChecked(tick);
        return TformOption::ResultOk;
    };
    runOptionAction(&owner, option, m_system, [] {}, appFolder, seams);
    // Thunar's file is written last, so once it is there the rest is too.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(thunarActions), 10000);
    // The registrar renames a whole entry into place, so what exists is complete.
    QFile entry(nemoAction);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("\nExec=\"" + appFolder.toUtf8() + "farrowdeck\" %U\n"));

    tick = false;
    runOptionAction(&owner, option, m_system, [] {}, appFolder, seams);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(nemoAction) && !QFile::exists(thunarActions), 10000);
    qputenv("XDG_DATA_HOME", oldDataHome);
    qputenv("XDG_CONFIG_HOME", oldConfigHome);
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

QTEST_MAIN(OptionWindowTest)
#include "OptionWindowTest.moc"
