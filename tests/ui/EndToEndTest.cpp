// From the window to a set on disk and back: a user's inputs, GO, the
// summary and the folder, the run in the progress window; then the set is
// rebuilt by the real stub (when the build has made it) and read back
// byte by byte.

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "UiTestKit.h"
#include "testkit/SetReader.h"
#include "ui/ProgressForm.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// The stub that the build puts beside the program.
const QString BuiltStub = QStringLiteral(FARROWDECK_APP_DIR "stubL/stub");

// The real stub, when it has been built and answers --help; it is then
// copied into the job's application folder so the sets carry it.
bool realStubAvailable()
{
    if (!QFileInfo(BuiltStub).isExecutable())
        return false;
    QProcess stub;
    stub.start(BuiltStub, {QStringLiteral("--help")});
    return stub.waitForFinished(10000) && stub.exitStatus() == QProcess::NormalExit &&
           stub.exitCode() == 0;
}

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        m_realStub = realStubAvailable();
        if (!m_realStub)
            qWarning("The stub is not built (%s): sets are checked by reading them back only",
                     qPrintable(BuiltStub));
    }

    void fromTheWindowToASetAndBack_data()
    {
        QTest::addColumn<int>("sourceLength");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("cryptOnly");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("files");
        QTest::newRow("split into 1 MB files, scrambled") << 2'600'000 << "s3cr3t pass" << false << 2 << 3;
        QTest::newRow("split, no password") << 1'200'000 << "" << false << 1 << 3;
        QTest::newRow("crypt only") << 2'100'000 << "pw" << true << -1 << 1;
    }

    void fromTheWindowToASetAndBack()
    {
        QFETCH(int, sourceLength);
        QFETCH(QString, password);
        QFETCH(bool, cryptOnly);
        QFETCH(int, preset);
        QFETCH(int, files);

        JobFolders folders;
        if (m_realStub) {
            std::filesystem::copy_file(BuiltStub.toStdString(), folders.stubPath(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const std::int64_t stubLength =
            static_cast<std::int64_t>(std::filesystem::file_size(folders.stubPath()));
        const std::string source = folders.source("report final.dat", static_cast<std::size_t>(sourceLength));

        // The file comes from the command line, the rest is typed and clicked.
        ScriptedDialogs dialogs;
        TformMain window(dialogs, {qs(source)}, folders.appFolder());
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
        dialogs.summary(DialogResult::Ok)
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

        if (!m_realStub)
            return;
        // And as the recipient rebuilds it.
        TempDir restored;
        QProcess stub;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FARROWDECK_PASSWORD"), password);
        stub.setProcessEnvironment(environment);
        stub.start(qs(file0), {QStringLiteral("--output-dir"), qs(restored.path())});
        QVERIFY(stub.waitForFinished(60000));
        QVERIFY2(stub.exitStatus() == QProcess::NormalExit && stub.exitCode() == 0,
                 stub.readAllStandardError().constData());
        QVERIFY(readFile(restored.file("report final.dat")) == readFile(source));
    }

private:
    bool m_realStub = false;
};

QTEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
