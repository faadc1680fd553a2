// The "Option" action, offscreen: what the box shows is read back through
// the registrar, the stored choice follows it, and OK applies the choice.
// The registrar is answered by a script, and in one test runs for real.

#include "WindowTesting.h"

#include "ScriptedDialogs.h"
#include "ScriptedShell.h"
#include "app/OptionHolder.h"
#include "pack/PackError.h"
#include "testkit/TempDir.h"
#include "ui/Dialogs.h"
#include "ui/OptionRegistrar.h"
#include "ui/OptionForm.h"
#include "ui/DesktopShell.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

using namespace farrowdeck;
namespace fs = std::filesystem;

namespace {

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
    // The registrar's command line for turning the entries on or off, or
    // for reading them back.
    QStringList arguments(const QString& registrarSwitch) const
    {
        return {registrarSwitch, QStringLiteral("--silent"), QStringLiteral("--"),
                path + QLatin1String(ProgramFileName)};
    }
    QStringList query() const { return arguments(QStringLiteral("--query")); }
};

// The registrar's answers to --query.
constexpr int AllInPlace = 0;
constexpr int NoneThere = 3;
constexpr int SomeThere = 4;
constexpr int CouldNotRead = 1;
constexpr int DidNotEnd = -1;  // no exit status: it could not start or did not end

std::optional<int> exitStatus(int answer)
{
    return answer == DidNotEnd ? std::nullopt : std::optional<int>(answer);
}

// Points the registrar at folders of its own for as long as it lives; the
// registrar inherits this process's environment.
class PrivateEntryFolders {
public:
    PrivateEntryFolders()
        : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    }
    ~PrivateEntryFolders()
    {
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    test::TempDir data;
    test::TempDir config;

private:
    QByteArray m_oldData;
    QByteArray m_oldConfig;
};

}  // namespace

class OptionRegistrarTest : public QObject {
    Q_OBJECT

private slots:
    void actionAppliesTheChoice_data();
    void actionAppliesTheChoice();
    void actionWithTheRealWindow();
    void choiceSurvivesARestart();
    void failedSaveStartsNothing_data();
    void failedSaveStartsNothing();
    void missingRegistrarLeavesTheBoxDisabled_data();
    void missingRegistrarLeavesTheBoxDisabled();
    void registrarGoneByOkIsReported();
    void registrarThatCannotStartIsReported_data();
    void registrarThatCannotStartIsReported();
    void boxShowsTheEntriesAsTheFilesHaveThem();

private:
    StubSystem m_system = StubSystem::Windows;
};

void OptionRegistrarTest::actionAppliesTheChoice_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("entries");  // the registrar's answer to --query
    QTest::addColumn<bool>("clickBox");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("shownTicked");
    QTest::addColumn<bool>("boxEnabled");
    QTest::addColumn<QString>("note");  // what the window says under the box
    QTest::addColumn<int>("afterwards");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QString>("registrarSwitch");  // empty: nothing run

    const int ok = TformOption::ResultOk;
    const int cancel = TformOption::ResultCancel;
    const QString usual = QStringLiteral("In GNOME Files, Nemo, Caja, Thunar and Dolphin");
    const QString partly = QStringLiteral("Some entries are missing or out of date; OK writes them again");
    const QString unread = QStringLiteral("farrowdeck-shellext could not read the entries back");
    QTest::newRow("in place, OK unchanged")
        << 1 << AllInPlace << false << ok << true << true << usual << 1 << 1 << "--register";
    QTest::newRow("none there, OK unchanged")
        << 0 << NoneThere << false << ok << false << true << usual << 0 << 1 << "--unregister";
    // A fresh account: the stored default says on, the files say off; the
    // box follows the files, the store only at OK: Cancel stores nothing.
    QTest::newRow("stored on, none there, Cancel")
        << 1 << NoneThere << false << cancel << false << true << usual << 1 << 0 << "";
    QTest::newRow("stored off, in place, Cancel")
        << 0 << AllInPlace << false << cancel << true << true << usual << 0 << 0 << "";
    QTest::newRow("7 with the entries in place, OK stores 1")
        << 7 << AllInPlace << false << ok << true << true << usual << 1 << 1 << "--register";
    QTest::newRow("some there: ticked, OK writes them again")
        << 1 << SomeThere << false << ok << true << true << partly << 1 << 1 << "--register";
    QTest::newRow("some there, untick, OK")
        << 1 << SomeThere << true << ok << true << true << partly << 0 << 1 << "--unregister";
    QTest::newRow("in place, untick, OK")
        << 1 << AllInPlace << true << ok << true << true << usual << 0 << 1 << "--unregister";
    QTest::newRow("none there, tick, OK")
        << 0 << NoneThere << true << ok << false << true << usual << 1 << 1 << "--register";
    QTest::newRow("in place, untick, Cancel")
        << 1 << AllInPlace << true << cancel << true << true << usual << 1 << 0 << "";
    QTest::newRow("none there, tick, Cancel")
        << 0 << NoneThere << true << cancel << false << true << usual << 0 << 0 << "";
    // Unread entries: the box cannot claim either state, the stored choice
    // is left alone and OK stores only the system.
    QTest::newRow("entries unreadable, OK")
        << 1 << CouldNotRead << false << ok << false << false << unread << 1 << 1 << "";
    QTest::newRow("registrar did not end, OK")
        << 0 << DidNotEnd << false << ok << false << false << unread << 0 << 1 << "";
}

void OptionRegistrarTest::actionAppliesTheChoice()
{
    QFETCH(int, stored);
    QFETCH(int, entries);
    QFETCH(bool, clickBox);
    QFETCH(int, result);
    QFETCH(bool, shownTicked);
    QFETCH(bool, boxEnabled);
    QFETCH(QString, note);
    QFETCH(int, afterwards);
    QFETCH(int, saves);
    QFETCH(QString, registrarSwitch);

    AppFolder app;
    QWidget owner;
    std::int32_t option = stored;
    std::vector<std::int32_t> savedValues;
    std::optional<bool> shown;
    bool enabled = false;
    QString shownNote;
    QWidget* shownOver = nullptr;

    test::ScriptedDialogs dialogs;
    dialogs.options(result, [&](TformOption& form) {
        shown = form.CheckBox1->isChecked();
        enabled = form.CheckBox1->isEnabled();
        shownNote = form.fileManagersLbl->text();
        shownOver = form.parentWidget();
        if (clickBox)
            form.CheckBox1->click();
    });
    test::ScriptedShell shell;
    shell.running(app.registrar(), app.query(), exitStatus(entries));
    // After Cancel nothing may start: the script then holds no such step.
    if (!registrarSwitch.isEmpty())
        shell.starting(app.registrar(), app.arguments(registrarSwitch));
    runOptionAction(dialogs, shell, &owner, option, m_system, [&] { savedValues.push_back(option); }, app.path);

    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QCOMPARE(shown, std::optional<bool>(shownTicked));
    QCOMPARE(enabled, boxEnabled);
    QCOMPARE(shownNote, note);
    QCOMPARE(shownOver, &owner);
    QCOMPARE(option, afterwards);
    QVERIFY2(owner.findChildren<TformOption*>().isEmpty(), "the window is freed");
    QCOMPARE(int(savedValues.size()), saves);
    if (saves > 0)
        QCOMPARE(savedValues.back(), afterwards);
}

void OptionRegistrarTest::actionWithTheRealWindow()
{
    AppFolder app;
    QWidget owner;
    std::int32_t option = 1;
    // The program's own dialogs: the window is shown by exec().
    QtDialogs dialogs;
    test::ScriptedShell shell;
    shell.running(app.registrar(), app.query(), AllInPlace)
        .starting(app.registrar(), app.arguments(QStringLiteral("--unregister")));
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

void OptionRegistrarTest::choiceSurvivesARestart()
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
    // The registrar did as it was told in between.
    test::ScriptedShell shell;
    shell.running(app.registrar(), app.query(), AllInPlace)
        .starting(app.registrar(), app.arguments(QStringLiteral("--unregister")))
        .running(app.registrar(), app.query(), NoneThere)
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
    // The next start of the program has what the box showed at OK.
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

void OptionRegistrarTest::failedSaveStartsNothing_data()
{
    QTest::addColumn<int>("entries");
    // Whether or not the stored default (on) agrees with the files, the one
    // save is the one at OK, and it fails.
    QTest::newRow("entries in place") << AllInPlace;
    QTest::newRow("no entries") << NoneThere;
}

void OptionRegistrarTest::failedSaveStartsNothing()
{
    QFETCH(int, entries);
    AppFolder app;
    test::TempDir config;
    test::writeFile(config.file("Quorvane"), "a file where the folder should be");
    TVAppOption option(QString::fromStdString(config.file("Quorvane/Farrowdeck.ini")));
    option.Load();
    QWidget owner;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk);
    test::ScriptedShell shell;  // the query alone: any start fails the test
    shell.running(app.registrar(), app.query(), entries);
    try {
        runOptionAction(dialogs, shell, &owner, option.AddToContextMenu, option.SelfExtractorRunsOn,
                        [&] { option.Save(); }, app.path);
        QFAIL("the failed save was not raised");
    } catch (const PackError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to set data for 'addToContextMenu'"));
    }
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionRegistrarTest::missingRegistrarLeavesTheBoxDisabled_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("no registrar") << false;
    QTest::newRow("a folder of that name") << true;
}

void OptionRegistrarTest::missingRegistrarLeavesTheBoxDisabled()
{
    // Without the registrar nothing can read the entries or change them:
    // the window says so, and OK still stores the system.
    QFETCH(bool, folderInItsPlace);
    test::TempDir dir;
    if (folderInItsPlace)
        fs::create_directories(dir.file(RegistrarFileName));
    const QString appFolder = QString::fromStdString(dir.path()) + QLatin1Char('/');
    QWidget owner;
    std::int32_t option = 1;
    StubSystem system = StubSystem::Windows;
    int saves = 0;
    bool enabled = true;
    bool ticked = true;
    QString note;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk, [&](TformOption& form) {
        enabled = form.CheckBox1->isEnabled();
        ticked = form.CheckBox1->isChecked();
        note = form.fileManagersLbl->text();
        form.stubLinuxRadio->click();
    });
    test::ScriptedShell shell;  // no step: running or starting anything fails the test
    runOptionAction(dialogs, shell, &owner, option, system, [&] { ++saves; }, appFolder);
    QVERIFY(!enabled);
    QVERIFY(!ticked);
    QCOMPARE(note, QStringLiteral("Cannot find farrowdeck-shellext, so the entries cannot be changed"));
    QCOMPARE(saves, 1);
    QCOMPARE(option, 1);  // nothing was learnt about the entries
    QCOMPARE(system, StubSystem::Linux);
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionRegistrarTest::registrarGoneByOkIsReported()
{
    AppFolder app;
    QWidget owner;
    std::int32_t option = 0;
    int saves = 0;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk, [&](TformOption& form) {
        form.CheckBox1->setChecked(true);
        fs::remove(app.dir.file(RegistrarFileName));
    });
    test::ScriptedShell shell;  // the query alone: any start fails the test
    shell.running(app.registrar(), app.query(), NoneThere);
    try {
        runOptionAction(dialogs, shell, &owner, option, m_system, [&] { ++saves; }, app.path);
        QFAIL("a missing registrar went unreported");
    } catch (const PackError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Cannot find ") + app.registrar());
    }
    QCOMPARE(saves, 1);  // the choice itself is kept
    QCOMPARE(option, 1);
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(shell);
    QVERIFY(owner.findChildren<TformOption*>().isEmpty());
}

void OptionRegistrarTest::registrarThatCannotStartIsReported_data()
{
    QTest::addColumn<bool>("desktop");
    // The shell says no; and the desktop's own start of a registrar that
    // lost its execute permission while the window was open (it answered
    // the query before, as the stand-in script does: all in place).
    QTest::newRow("start refused") << false;
    QTest::newRow("not executable") << true;
}

void OptionRegistrarTest::registrarThatCannotStartIsReported()
{
    QFETCH(bool, desktop);
    AppFolder app;
    QWidget owner;
    std::int32_t option = 1;
    test::ScriptedDialogs dialogs;
    dialogs.options(TformOption::ResultOk, [&](TformOption&) {
        if (desktop)
            fs::permissions(app.dir.file(RegistrarFileName), fs::perms(0644));
    });
    test::ScriptedShell script;
    DesktopShell desktopShell;
    if (!desktop)
        script.running(app.registrar(), app.query(), AllInPlace)
            .starting(app.registrar(), app.arguments(QStringLiteral("--register")), false);
    Shell& shell = desktop ? static_cast<Shell&>(desktopShell) : script;
    try {
        runOptionAction(dialogs, shell, &owner, option, m_system, [] {}, app.path);
        QFAIL("a failed start went unreported");
    } catch (const PackError& error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("Cannot start ") + app.path + QStringLiteral("farrowdeck-shellext"));
    }
    FD_VERIFY_SCRIPT(dialogs);
    FD_VERIFY_SCRIPT(script);
}

void OptionRegistrarTest::boxShowsTheEntriesAsTheFilesHaveThem()
{
    // The application folder as it ships: the registrar and the program.
    test::TempDir dir;
    fs::copy_file(FD_REGISTRAR_PATH, dir.file(RegistrarFileName));
    test::writeFile(dir.file(ProgramFileName), "#!/bin/sh\n");
    fs::permissions(dir.file(ProgramFileName), fs::perms(0755));
    const QString appFolder = QString::fromStdString(dir.path()) + QLatin1Char('/');
    const PrivateEntryFolders folders;
    const QString nemoAction = QString::fromStdString(folders.data.file("nemo/actions/farrowdeck-pack.nemo_action"));
    const QString thunarActions = QString::fromStdString(folders.config.file("Thunar/uca.xml"));
    test::TempDir settingsFolder;
    TVAppOption option(QString::fromStdString(settingsFolder.file("Farrowdeck.ini")));
    option.Load();
    QCOMPARE(option.AddToContextMenu, 1);  // the stored default

    QWidget owner;
    test::ScriptedDialogs dialogs;
    // The program's own shell: the registrar really runs.
    DesktopShell shell;
    std::optional<bool> shown;
    QString note;
    const auto look = [&](TformOption& form) {
        shown = form.CheckBox1->isChecked();
        note = form.fileManagersLbl->text();
    };
    const auto openAndClose = [&](int result, const std::function<void(TformOption&)>& act) {
        shown.reset();
        dialogs.options(result, [&](TformOption& form) {
            look(form);
            act(form);
        });
        runOptionAction(dialogs, shell, &owner, option.AddToContextMenu, option.SelfExtractorRunsOn,
                        [&] { option.Save(); }, appFolder);
        FD_VERIFY_SCRIPT(dialogs);
    };
    const auto stored = [&] {
        TVAppOption reloaded(option.settingsPath());
        reloaded.Load();
        return reloaded.AddToContextMenu;
    };
    const auto storedBytes = [&] {
        QFile file(option.settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    };

    // A fresh account: no entry, so the box is off; Cancel writes no file.
    openAndClose(TformOption::ResultCancel, [](TformOption&) {});
    QCOMPARE(shown, std::optional<bool>(false));
    QVERIFY(!QFile::exists(option.settingsPath()));
    QCOMPARE(stored(), 1);

    // Ticked and confirmed: the registrar writes them; the window shows them.
    openAndClose(TformOption::ResultOk, [](TformOption& form) { form.CheckBox1->setChecked(true); });
    // Thunar's file is written last, so once it is there the rest is too.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(thunarActions), 10000);
    QFile entry(nemoAction);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("\nExec=\"" + folders.data.path() + "/farrowdeck/pack-with-farrowdeck\" %U\n"));
    openAndClose(TformOption::ResultCancel, [](TformOption&) {});
    QCOMPARE(shown, std::optional<bool>(true));
    QCOMPARE(note, QStringLiteral("In GNOME Files, Nemo, Caja, Thunar and Dolphin"));
    QCOMPARE(stored(), 1);

    // One file manager's entry taken away behind our back: still ticked,
    // and the window says that OK puts it back.
    QVERIFY(QFile::remove(nemoAction));
    openAndClose(TformOption::ResultOk, [](TformOption&) {});
    QCOMPARE(shown, std::optional<bool>(true));
    QCOMPARE(note, QStringLiteral("Some entries are missing or out of date; OK writes them again"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(nemoAction), 10000);

    // All of them taken away behind our back: shown off; Cancel leaves the
    // store byte for byte as it was, OK stores what was shown.
    fs::remove_all(folders.data.path());
    fs::remove_all(folders.config.path());
    const QByteArray before = storedBytes();
    openAndClose(TformOption::ResultCancel, [](TformOption&) {});
    QCOMPARE(shown, std::optional<bool>(false));
    QCOMPARE(storedBytes(), before);
    QCOMPARE(stored(), 1);
    openAndClose(TformOption::ResultOk, [](TformOption&) {});
    QCOMPARE(stored(), 0);

    // Registered again and unticked: the registrar takes them away.
    openAndClose(TformOption::ResultOk, [](TformOption& form) { form.CheckBox1->setChecked(true); });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(thunarActions), 10000);
    openAndClose(TformOption::ResultOk, [](TformOption& form) { form.CheckBox1->setChecked(false); });
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(nemoAction) && !QFile::exists(thunarActions), 10000);
    openAndClose(TformOption::ResultCancel, [](TformOption&) {});
    QCOMPARE(shown, std::optional<bool>(false));
    QCOMPARE(stored(), 0);
}

QTEST_MAIN(OptionRegistrarTest)
#include "OptionRegistrarTest.moc"
