// From the window to a set on disk and back: a user's inputs, GO, the
// summary and the folder, the run in the progress window; then the set is
// read back byte by byte and rebuilt by the real stub of the system chosen
// in the options: the Linux stub here, the Windows stub under Wine.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "UiTestKit.h"
#include "app/OptionHolder.h"
#include "stub/WineRunner.h"
#include "support/SizeText.h"
#include "testkit/SetReader.h"
#include "ui/InfoForm.h"
#include "ui/ProgressForm.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// The stubs that the build puts beside the program; both are copied into
// the job's application folder.
const std::string BuiltLinuxStub = FARROWDECK_APP_DIR "stubL/stub";
const std::string BuiltWindowsStub = FARROWDECK_APP_DIR "stubW/stub.exe";

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY2(std::filesystem::is_regular_file(BuiltLinuxStub), BuiltLinuxStub.c_str());
        QVERIFY2(std::filesystem::is_regular_file(BuiltWindowsStub), BuiltWindowsStub.c_str());
    }

    void fromTheWindowToASetAndBack_data()
    {
        QTest::addColumn<int>("sourceLength");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("cryptOnly");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("forWindows");
        QTest::newRow("split into 1 MB files, scrambled, for Linux")
            << 2'600'000 << "s3cr3t pass" << false << 2 << 3 << false;
        QTest::newRow("split, no password, for Linux") << 1'200'000 << "" << false << 1 << 3 << false;
        QTest::newRow("crypt only, for Linux") << 2'100'000 << "pw" << true << -1 << 1 << false;
        QTest::newRow("split into 1 MB files, scrambled, for Windows")
            << 2'600'000 << "s3cr3t pass" << false << 2 << 3 << true;
        QTest::newRow("crypt only, for Windows") << 2'100'000 << "pw" << true << -1 << 1 << true;
    }

    void fromTheWindowToASetAndBack()
    {
        QFETCH(int, sourceLength);
        QFETCH(QString, password);
        QFETCH(bool, cryptOnly);
        QFETCH(int, preset);
        QFETCH(int, files);
        QFETCH(bool, forWindows);

        JobFolders folders;
        namespace fs = std::filesystem;
        const std::string linuxStub = folders.appFolder() + LinuxStubRelativePath;
        fs::create_directories(fs::path(linuxStub).parent_path());
        fs::copy_file(BuiltLinuxStub, linuxStub, fs::copy_options::overwrite_existing);
        fs::copy_file(BuiltWindowsStub, folders.stubPath(), fs::copy_options::overwrite_existing);
        const std::int64_t stubLength =
            static_cast<std::int64_t>(fs::file_size(forWindows ? folders.stubPath() : linuxStub));
        const std::string source = folders.source("report final.dat", static_cast<std::size_t>(sourceLength));

        // The file comes from the command line, the rest is typed and clicked.
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {qs(source)}, folders.appFolder());
        // As the options window leaves it (its own test drives it).
        window.option().SelfExtractorRunsOn = forWindows ? StubSystem::Windows : StubSystem::Linux;
        QVERIFY(activate(&window));
        QTRY_COMPARE(QApplication::focusWidget(), window.passEdit);
        QTest::keyClicks(window.passEdit, password);
        if (cryptOnly) {
            QTest::mouseClick(window.dontSplitChk, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        } else {
            QListWidget* list = window.spzList;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->item(preset)).center());
        }
        // The summary names the system and measures its stub: the stub, the
        // 4-byte count and three strings with their length bytes.
        const std::int64_t headerSize = stubLength + 7 + 4 + password.toUtf8().size() + 12;
        dialogs
            .summary(DialogResult::Ok,
                     [&](TformInfo& summary) {
                         QCOMPARE(summary.systemLbl->text(), forWindows ? QStringLiteral("The set runs on Windows")
                                                                        : QStringLiteral("The set runs on Linux"));
                         QCOMPARE(summary.stubSzLbl->text(), qs(FormatFileSize(headerSize)));
                         QCOMPARE(summary.protectionLbl->text(), QStringLiteral("Password: classic scrambling"));
                     })
            .folder("Split to :", qs(folders.sourceFolder()), qs(folders.outputFolder()));
        int lastPercent = -1;
        Poller watcher([&] {
            auto* progress = visibleTopLevel<TformProgress>();
            if (progress == nullptr)
                return false;
            QObject::connect(progress->ProgressBar1, &QProgressBar::valueChanged, progress,
                             [&](int value) { lastPercent = std::max(lastPercent, value); });
            return true;
        });
        QTest::mouseClick(window.goBtn, Qt::LeftButton);
        FD_VERIFY_SCRIPT(dialogs);
        QVERIFY(lastPercent > 0);
        QCOMPARE(visibleTopLevel<TformProgress>(), nullptr);

        // The set as the layout describes it.
        const std::string file0 = folders.outputFolder() + "/report final.exe";
        const ReadBackSet set = readBackSet(file0, stubLength);
        QCOMPARE(set.partFileCount, cryptOnly ? -1 : files - 1);
        QCOMPARE(static_cast<int>(set.fileSizes.size()), files);
        QCOMPARE(set.extension, std::string(".dat"));
        QCOMPARE(set.baseName, std::string("report final"));
        QCOMPARE(qs(set.password), password);
        QVERIFY(set.payload == readFile(source));
        // Nothing resets the window after a job.
        QCOMPARE(window.fnEdit->text(), qs(source));
        QCOMPARE(window.passEdit->text(), password);

        QCOMPARE(readFile(file0).substr(0, 2), std::string(forWindows ? "MZ" : "\x7f" "E"));

        // And as the recipient rebuilds it: on Windows (here Wine) or Linux.
        TempDir restored;
        ProcessOptions options;
        options.environment["FARROWDECK_PASSWORD"] = password.toStdString();
        const ProcessResult result =
            forWindows ? runUnderWine(file0, {"--output-dir", windowsPath(restored.path())}, options)
                       : runProcess({file0, "--output-dir", restored.path()}, options);
        QVERIFY2(result.exitCode == 0, result.err.c_str());
        QVERIFY(readFile(restored.file("report final.dat")) == readFile(source));
    }
};

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
