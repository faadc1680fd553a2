// What GO does before the run: the checks in their order with their prompts
// and focus, the summary's figures, the folder choice and the clash question.

#include <cstring>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ScriptedDialogs.h"
#include "UiTestKit.h"
#include "app/MainForm.h"
#include "testkit/SetReader.h"
#include "ui/InfoForm.h"
#include "ui/Look.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// The folder in which the chooser is expected to start. Tests append a name to sourceFolder()
// directly, but put a "/" after outputFolder().
QString srcFolder(const JobFolders& folders)
{
    return qs(folders.sourceFolder());
}

}  // namespace

// Each test scripts the dialogs it expects, with their answers, before it clicks GO, because the
// dialogs are answered during the click. FD_VERIFY_SCRIPT then checks the script, and the results
// are read straight after the click without waiting for a run to end. A new dialog in the sequence
// therefore has to be added to the scripts here in its right place.
class JobPreparationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Qt Test calls this after each data row, even one that failed half way, so the German locale
    // of a summaryFigures row does not reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Rows with more than one thing wrong fix the order of the checks: the dialog they expect
    // belongs to the check that must come first.
    void checksInOrder_data()
    {
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<bool>("stubPresent");
        QTest::addColumn<QString>("kind");  // prompt, error or summary
        // The placeholders stand for paths that exist once the test has made its folders. They are
        // filled in for errors, but a prompt's text is used as it is.
        QTest::addColumn<QString>("text");  // {source} {folder} {missing} {app} {header}
        // The object name of the widget that must have the focus afterwards; empty means it is not
        // checked.
        QTest::addColumn<QString>("focus");

        const auto row = [](const char* name, Inputs in, const char* kind, const char* text,
                            const char* focus = "", bool stub = true) {
            QTest::newRow(name) << in << stub << kind << text << focus;
        };
        row("empty form", {}, "prompt", "Please fill file name", "fnEdit");
        // The password is missing as well, but the file name is asked for first.
        row("empty name, crypt only, nothing else filled", {"", "", true, true}, "prompt",
            "Please fill file name", "fnEdit");
        row("a folder as file name", {"{folder}"}, "error", "{folder} is a folder; give the file to pack.");
        // Password and preset are filled in, so the missing file is all there is to report.
        row("a missing file", {"{missing}", "pw", false, false, "", 0, 2}, "error",
            "File not found : {missing}.");
        // The custom size is chosen and empty too, yet the prompt is for the password: crypt only
        // does not look at the split settings.
        row("crypt only without password, split settings empty", {"{source}", "", true, true},
            "prompt", "Please fill password", "passEdit");
        row("custom size empty", {"{source}", "pw", false, true}, "prompt",
            "Please fill split size", "splitSizeEdit");
        // The fields left out of Inputs select no preset, unlike the rows that end in a preset
        // number.
        row("no preset selected", {"{source}", "pw"}, "prompt", "Please select split size",
            "spzList");
        row("custom size not a number", {"{source}", "", false, true, "abc"}, "error",
            "'abc' is not a valid floating point value.");
        // In the C locale the comma groups digits, and the size is refused rather than read as
        // 1000. With a German locale a comma is the decimal separator, as a row of summaryFigures
        // shows.
        row("custom size with a group separator", {"{source}", "", false, true, "1,000"}, "error",
            "'1,000' is not a valid floating point value.");
        // The text is a valid number, so it passes the check before; its size in bytes is far
        // above the 64-bit limit of about 9.2e18.
        row("custom size beyond 64 bits", {"{source}", "", false, true, "1e30", 2}, "error",
            "Invalid floating point operation.");
        // A number that is too small is reported with the minimum, not as an empty or invalid
        // field.
        row("custom size zero", {"{source}", "", false, true, "0"}, "error",
            "Minimum split size is {header}.");
        row("custom size negative", {"{source}", "", false, true, "-5", 1}, "error",
            "Minimum split size is {header}.");
        // 0.1 * 1024 = 102.4, cut to 102, against a minimum of 1015.
        row("0.1 KB is 102 bytes, below the header", {"{source}", "", false, true, "0.1"}, "error",
            "Minimum split size is {header}.");
        // The last argument removes the stub. The other inputs pass the checks, and \r breaks the
        // line in the message.
        row("stub missing", {"{source}", "", false, false, "", 0, 0}, "error",
            "Fatal error : cannot find \r{app}stubW/stub.exe.", "", false);
        // Before the summary, as on the command line: the set's program
        // could not write the name where it runs.
        row("a name Windows cannot hold, for Windows", {"{reserved}", "pw", true, true}, "error",
            "Cannot pack \"aux.txt\" for Windows: Windows cannot hold that name (one of < > : \" \\ | ? *, a dot "
            "or a space at its end, or a device name such as CON), so the set's program would refuse it (rename "
            "the file, or pack it for Linux)");
        // The same empty password that stops a crypt-only job is accepted here.
        row("split mode accepts an empty password", {"{source}", "", false, false, "", 0, 0},
            "summary", "");
        // As in the password row above the custom size is empty, but now nothing stops the job
        // before the summary.
        row("crypt only ignores the split settings", {"{source}", "pw", true, true}, "summary", "");
        // 1015 bytes: the stub and the header of data.bin without a password.
        row("a size equal to the header is accepted",
            {"{source}", "", false, true, "0.9912109375", 0}, "summary", "");
    }

    void checksInOrder()
    {
        QFETCH(Inputs, inputs);
        QFETCH(bool, stubPresent);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, focus);

        JobWindow job;
        const std::string source = job.folders.source("data.bin", 5000);
        // The window exists by now, so the row shows that the stub is looked for when GO is
        // clicked.
        if (!stubPresent)
            std::filesystem::remove(job.folders.stubPath());
        const auto expand = [&](QString value) {
            value.replace("{source}", qs(source));
            value.replace("{folder}", qs(job.folders.root() + "/src"));
            value.replace("{missing}", qs(job.folders.sourceFolder() + "missing.bin"));
            // The file is made for the one row that names it, so the other rows have no such file
            // in their source folder.
            if (value == "{reserved}")
                value = qs(job.folders.source("aux.txt", 10));
            value.replace("{app}", qs(job.folders.appFolder()));
            // 1000 bytes of stub, 4 of count, then the strings with a length byte each: 5 for
            // ".bin", 1 for the empty password and 5 for "data". It holds for data.bin without a
            // password, which is what the rows using it have.
            value.replace("{header}", "1015 byte");
            return value;
        };
        inputs.file = expand(inputs.file);
        job.fill(inputs);
        QVERIFY(activate(job.window.get()));
        // Puts the focus somewhere other than the expected field, so that the check itself must
        // move it there.
        job.window->goBtn->setFocus();

        if (kind == "prompt")
            job.dialogs.prompt(text);
        else if (kind == "error")
            job.dialogs.error(expand(text));
        else
            job.dialogs.summary(DialogResult::Cancel);
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);
        // Retried, since a focus change may need the event loop to run.
        if (!focus.isEmpty())
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), focus);
        // Holds for the accepted rows too, as their summary is cancelled.
        QVERIFY(std::filesystem::is_empty(job.folders.outputFolder()));
    }

    void summaryFigures_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("sourceLength");
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QStringList>("labels");  // fz, stub, split caption, split size, files
        QTest::addColumn<qint64>("splitSize");
        // File 0 counts as well: source and header together, divided by the split size and rounded
        // up. For the 1 MB preset that is 2,501,017 / 1,048,576, so 3; crypt only gives 0.
        QTest::addColumn<int>("partCount");

        const QLocale c = QLocale::c();
        const QString three = QStringLiteral("3 files will be created");
        // data.bin with the password "pw": 1000 + 7 + 4 + 2 + 4 bytes.
        QTest::newRow("preset 1 MB")
            << c << 2'500'000 << Inputs{"", "pw", false, false, "", 0, 2}
            << QStringList{"2.4 MB", "1017 byte", "Split Size :", "1 MB", three} << 1'048'576LL << 3;
        // 1.5 * 1,048,576 = 1,572,864, and 2,501,017 bytes need two files of that size.
        QTest::newRow("custom 1.5 MB")
            << c << 2'500'000 << Inputs{"", "pw", false, true, "1.5", 1}
            << QStringList{"2.4 MB", "1017 byte", "Split Size :", "1.5 MB", "2 files will be created"}
            << 1'572'864LL << 2;
        // The locale governs both ways: the typed size is read with a comma and the labels are
        // written with one.
        QTest::newRow("custom 1,5 MB where the decimal separator is a comma")
            << QLocale(QLocale::German, QLocale::Germany) << 2'500'000
            << Inputs{"", "pw", false, true, "1,5", 1}
            << QStringList{"2,4 MB", "1017 byte", "Split Size :", "1,5 MB", "2 files will be created"}
            << 1'572'864LL << 2;
        // 1.4 * 1,048,576 = 1,468,006.4; the fraction of a byte is dropped.
        QTest::newRow("custom 1.4 MB is the 1.4 MB preset")
            << c << 2'500'000 << Inputs{"", "pw", false, true, "1.4", 1}
            << QStringList{"2.4 MB", "1017 byte", "Split Size :", "1.4 MB", "2 files will be created"}
            << 1'468'006LL << 2;
        // With the 1017 header bytes the total is 204,800, exactly twice 102,400, and no empty
        // third file may follow.
        QTest::newRow("an exact multiple of the split size")
            << c << 204'800 - 1017 << Inputs{"", "pw", false, false, "", 0, 0}
            << QStringList{"200 KB", "1017 byte", "Split Size :", "100 KB", "2 files will be created"}
            << 102'400LL << 2;
        // The total is now 204,801, so a third file is needed for the last byte.
        QTest::newRow("one byte more adds a file")
            << c << 204'800 - 1017 + 1 << Inputs{"", "pw", false, false, "", 0, 0}
            << QStringList{"200 KB", "1017 byte", "Split Size :", "100 KB", three} << 102'400LL << 3;
        // 1000 + 1017 = 2017 bytes, well below the split size.
        QTest::newRow("a job that fits one file")
            << c << 1000 << Inputs{"", "pw", false, false, "", 0, 0}
            << QStringList{"1000 byte", "1017 byte", "Split Size :", "100 KB", "1 files will be created"}
            << 102'400LL << 1;
        // The header still needs a file, so the count is 1 and not 0. Without a password the
        // header is 2 bytes shorter than in the other rows.
        QTest::newRow("an empty source")
            << c << 0 << Inputs{"", "", false, false, "", 0, 0}
            << QStringList{"0 byte", "1015 byte", "Split Size :", "100 KB", "1 files will be created"}
            << 102'400LL << 1;
        // The two split labels stay empty. The split size is 0 because this window has had no
        // split job before; after one, the earlier size stays.
        QTest::newRow("crypt only")
            << c << 2'500'000 << Inputs{"", "pw", true}
            << QStringList{"2.4 MB", "1017 byte", "Do not split, crypt only", "", ""} << 0LL << 0;
    }

    void summaryFigures()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, sourceLength);
        QFETCH(Inputs, inputs);
        QFETCH(QStringList, labels);
        QFETCH(qint64, splitSize);
        QFETCH(int, partCount);

        // Set before the window is made and filled, so that its texts and the typed size follow
        // the same locale.
        QLocale::setDefault(locale);
        JobWindow job;
        // The rows leave the file name empty because the path is known only now.
        inputs.file = qs(job.folders.source("data.bin", static_cast<std::size_t>(sourceLength)));
        job.fill(inputs);
        // Runs while the summary is open, within the click below. A failed QCOMPARE in here leaves
        // the lambda, not the test function.
        job.dialogs.summary(DialogResult::Cancel, [&](TformInfo& summary) {
            const QStringList shown = {summary.fzLbl->text(), summary.stubSzLbl->text(),
                                       summary.splitLbl->text(), summary.splitSzLbl->text(),
                                       summary.fileNumLbl->text()};
            QCOMPARE(shown, labels);
            QCOMPARE(summary.checksumLbl->text(), QStringLiteral("Plus the checksum file data.sha256"));
            QCOMPARE(summary.Label5->text(), QStringLiteral("Information"));
            QVERIFY(summary.Label5->geometry().right() < summary.Shape1->geometry().right());
            QCOMPARE(summary.BitBtn1->text(), QStringLiteral("OK"));
            QVERIFY(summary.BitBtn1->isDefault());
        });
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);

        // The job is filled in before the summary is answered, so its figures can be read after
        // Cancel.
        const SplitJob& filled = job.window->splitJob();
        QCOMPARE(filled.splitSize, std::int64_t{splitSize});
        QCOMPARE(filled.partCount, partCount);
        QCOMPARE(filled.fileSize, std::int64_t{sourceLength});
        QCOMPARE(filled.headerSize, std::int64_t{1000} + headerBytes("data.bin", inputs.password.toStdString()));
        // Nothing has been written yet, so all of source and header is still to do.
        QCOMPARE(filled.remaining, filled.fileSize + filled.headerSize);
        QCOMPARE(filled.baseName, std::string("data"));
        QCOMPARE(filled.cryptOnly, inputs.cryptOnly);
    }

    void cryptOnlyKeepsTheEarlierSplitSize()
    {
        JobWindow job;
        // The first GO, with the 1 MB preset, sets the split size; the second, after the click on
        // dontSplitChk, must leave it and set the part count to 0.
        job.fill({qs(job.folders.source("data.bin", 100)), "pw", false, false, "", 0, 2});
        job.dialogs.summary(DialogResult::Cancel).summary(DialogResult::Cancel);
        job.window->goBtn->click();
        job.window->dontSplitChk->click();
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);
        QCOMPARE(job.window->splitJob().splitSize, std::int64_t{1'048'576});
        QCOMPARE(job.window->splitJob().partCount, 0);
    }

    void cancelledSummaryOrChooserWritesNothing()
    {
        // The two places where the user can back out before anything is written. An empty folder
        // answer stands for a cancelled chooser.
        for (const bool inSummary : {true, false}) {
            JobWindow job;
            job.fill({qs(job.folders.source("data.bin", 100)), "pw", true});
            if (inSummary) {
                job.dialogs.summary(DialogResult::Cancel);
            } else {
                job.dialogs.summary(DialogResult::Ok)
                    .folder("Split to :", srcFolder(job.folders), QString());
            }
            job.window->goBtn->click();
            FD_VERIFY_SCRIPT(job.dialogs);
            QVERIFY(std::filesystem::is_empty(job.folders.outputFolder()));
        }
    }

    // After No the chooser starts at the source folder again, not at the folder just chosen. The
    // second, cancelled choice ends the job, so the old file must still have its bytes.
    void answeringNoReopensTheChooserAtTheSourceFolder()
    {
        JobWindow job;
        job.fill({qs(job.folders.source("data.bin", 100)), "pw", true});
        const std::string existing = job.folders.outputFolder() + "/data.exe";
        writeFile(existing, "keep me");
        const QString out = qs(job.folders.outputFolder());
        job.dialogs.summary(DialogResult::Ok)
            .folder("Split to :", srcFolder(job.folders), out)
            .question(out + "/data.exe already exist\roverwrite ?", DialogResult::No)
            .folder("Split to :", srcFolder(job.folders), QString());
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);
        QCOMPARE(readFile(existing), std::string("keep me"));
    }

    void answeringYesReplacesTheFile()
    {
        JobWindow job;
        // The old file holds three bytes; reading the set back shows that the new one has taken
        // its place in full.
        const std::string source = job.folders.source("data.bin", 3'000'000);
        job.fill({qs(source), "pw", true});
        const std::string output = job.folders.outputFolder() + "/data.exe";
        writeFile(output, "old");
        const QString out = qs(job.folders.outputFolder());
        job.dialogs.summary(DialogResult::Ok)
            .folder("Split to :", srcFolder(job.folders), out)
            .question(out + "/data.exe already exist\roverwrite ?", DialogResult::Yes);
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);
        const ReadBackSet set = readBackSet(output, job.folders.stubLength());
        // -1 is the count of a crypt-only set, which has no part files.
        QCOMPARE(set.partFileCount, -1);
        QVERIFY(set.payload == readFile(source));
    }

    void theQuestionNamesThePartsThatExistAndYesReplacesTheWholeSet()
    {
        JobWindow job;
        const std::string source = job.folders.source("data.bin", 250'000);
        // 100 KB files: 250,000 + 1015 bytes over 102,400 gives three, data.exe, data.1 and
        // data.2.
        job.fill({qs(source), "", false, true, "100", 0});
        const std::string folder = job.folders.outputFolder();
        writeFile(folder + "/data.exe", "old");
        // data.1 is left out, so the question must name data.2 alone beside the executable. After
        // Yes this file is replaced as well, though it never was part of a set.
        writeFile(folder + "/data.2", "someone's notes");
        const QString out = qs(folder);
        job.dialogs.summary(DialogResult::Ok)
            .folder("Split to :", srcFolder(job.folders), out)
            .question(out + "/data.exe already exist\rso does data.2\roverwrite ?", DialogResult::No)
            .folder("Split to :", srcFolder(job.folders), out)
            .question(out + "/data.exe already exist\rso does data.2\roverwrite ?", DialogResult::Yes);
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);
        const ReadBackSet set = readBackSet(folder + "/data.exe", job.folders.stubLength());
        QCOMPARE(set.partFileCount, 2);
        QVERIFY(set.payload == readFile(source));
    }

    void theSourceIsNeverOverwritten_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<Inputs>("inputs");
        QTest::addColumn<QString>("chosen");  // "src" or "out"
        // Relative to the job's root folder, as the prompt must name the file by its full path.
        QTest::addColumn<QString>("refused");  // the set's file that is the source
        // The stem of tool.exe is "tool", so the packed file would get the source's own name.
        QTest::newRow("the executable would be the source")
            << "tool.exe" << Inputs{"", "pw", true} << "src" << "src/tool.exe";
        // With stem "a" the first part is a.1. The source is 2,500,000 bytes and the preset 1 MB,
        // so part files are due.
        QTest::newRow("a part file would be the source")
            << "a.1" << Inputs{"", "pw", false, false, "", 0, 2} << "src" << "src/a.1";
        // The paths differ, so comparing names would not be enough; the link has to be followed to
        // find that both are one file.
        QTest::newRow("the executable is a link to the source")
            << "data.bin" << Inputs{"", "pw", true} << "out" << "out/data.exe";
    }

    void theSourceIsNeverOverwritten()
    {
        QFETCH(QString, sourceName);
        QFETCH(Inputs, inputs);
        QFETCH(QString, chosen);
        QFETCH(QString, refused);

        JobWindow job;
        const std::string source = job.folders.source(sourceName.toStdString(), 2'500'000);
        const std::string before = readFile(source);
        // Made for every row, but it matters only where the output folder is chosen.
        std::filesystem::create_symlink(source, job.folders.outputFolder() + "/data.exe");
        inputs.file = qs(source);
        job.fill(inputs);
        const QString folder = qs(job.folders.root() + "/" + chosen.toStdString());
        // A prompt and not a question: the user is offered no way to overwrite the source, just
        // the chooser again, which is cancelled here.
        job.dialogs.summary(DialogResult::Ok)
            .folder("Split to :", srcFolder(job.folders), folder)
            .prompt(qs(job.folders.root()) + "/" + refused +
                    " is the source file itself.\rPlease choose another folder.")
            .folder("Split to :", srcFolder(job.folders), QString());
        job.window->goBtn->click();
        FD_VERIFY_SCRIPT(job.dialogs);
        QVERIFY(readFile(source) == before);
    }

    void aSourceThatCannotBeOpenedIsReported()
    {
        // A socket exists and is no folder, but no one can open it to read,
        // not even the superuser.
        JobWindow job;
        const std::string path = job.folders.sourceFolder() + "socket.bin";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less, so that a zero byte from the initialised address still ends the path.
        QVERIFY(path.size() < sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        // bind creates the socket's entry in the folder; opening that path then fails with ENXIO,
        // the reason the message must carry.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

        job.fill({qs(path), "pw", true});
        // With the system's reason for it.
        job.dialogs.error("Cannot read " + qs(path) + ": " + QString::fromUtf8(std::strerror(ENXIO)) + ".");
        job.window->goBtn->click();
        ::close(fd);
        FD_VERIFY_SCRIPT(job.dialogs);
    }

    void aSourceWithoutFolderOpensTheChooserWithoutStart()
    {
        JobWindow job;
        job.folders.source("data.bin", 100);
        const QString before = QDir::currentPath();
        // The bare name is found through the working folder. It has no folder part, so the chooser
        // must get an empty start.
        QVERIFY(QDir::setCurrent(srcFolder(job.folders)));
        job.fill({"data.bin", "pw", true});
        job.dialogs.summary(DialogResult::Ok).folder("Split to :", QString(), QString());
        job.window->goBtn->click();
        // Put back before the script is verified, since a failure there returns at once and would
        // leave later tests in this folder.
        QDir::setCurrent(before);
        FD_VERIFY_SCRIPT(job.dialogs);
    }
};

QTEST_MAIN(JobPreparationTest)
#include "JobPreparationTest.moc"
