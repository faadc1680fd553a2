// The progress window: its one-shot timer, Cancel, the close box before and
// during a run, and a run that fails. First the window alone, then real runs
// started by GO.

#include <csignal>
#include <sys/resource.h>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "UiTestKit.h"
#include "pack/PackError.h"
#include "testkit/SetReader.h"
#include "ui/ProgressForm.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the tests. A fixed C locale keeps numbers in the texts the
    // same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void theTimerFiresOnceAfterTheWindowShows()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        QCOMPARE(progress.size(), QSize(242, 132));
        QCOMPARE(progress.Timer1->interval(), 200);
        // Building the window only sets the timer up; open() starts it.
        QVERIFY(!progress.Timer1->isActive());
        int starts = 0;
        progress.onStart = [&] { ++starts; };

        progress.open();
        QVERIFY(progress.Timer1->isActive());
        // Runs the event loop until the 200 ms tick has called onStart, and fails if that takes
        // too long.
        QTRY_COMPARE(starts, 1);
        // A repeating timer would still be active after its first tick.
        QVERIFY(!progress.Timer1->isActive());
        // The start callback returned without finishing: the window stays.
        QVERIFY(progress.isVisible());
        progress.close();
        QVERIFY(!progress.isVisible());
        // With no run in progress close() takes effect at once, and the result is Cancel because
        // nothing else was chosen.
        QCOMPARE(progress.result(), DialogResult::Cancel);
        QCOMPARE(starts, 1);
        FD_VERIFY_SCRIPT(dialogs);
    }

    void withoutAStartOnlyTheCloseBoxCloses()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        // open() returns at once, unlike exec(), so the test itself can act on the open window.
        // onStart stays unset, and the tick has nothing to call.
        progress.open();
        QVERIFY(QTest::qWaitForWindowActive(&progress));
        // Waits until the tick is over, so the checks below cannot be mistaken for the state
        // before the start.
        QTRY_VERIFY(!progress.Timer1->isActive());

        // The button only raises the flag. Stopping and closing are left to the run that reads it,
        // and here there is none.
        progress.cancelBtn->click();
        QVERIFY(job.cancelRequested);
        QVERIFY(progress.isVisible());
        // Lowered again so that Escape has to raise it by itself; otherwise the next check would
        // pass on the earlier click.
        job.cancelRequested = false;
        QTest::keyClick(&progress, Qt::Key_Escape);
        QVERIFY(job.cancelRequested);
        QVERIFY(progress.isVisible());
        progress.close();
        QVERIFY(!progress.isVisible());
    }

    void theBarAndTheOperationFollowTheRun()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        QCOMPARE(progress.ProgressBar1->value(), 0);
        QCOMPARE(progress.operationLbl->text(), QString());
        QCOMPARE(progress.Label5->text(), QStringLiteral("Splitting.."));
        progress.changeProgress(100);
        QCOMPARE(progress.ProgressBar1->value(), 100);
        // The bar has to follow downwards too, here from 100 back to 0.
        progress.changeProgress(0);
        QCOMPARE(progress.ProgressBar1->value(), 0);
        progress.changeOperation("Writing ../out/data.exe");
        QCOMPARE(progress.operationLbl->text(), QStringLiteral("Writing ../out/data.exe"));
        // The text would compare equal even in a label too narrow to show it, so the width is
        // checked as well. 50 pixels is a lower bound, not the expected width.
        QVERIFY(progress.operationLbl->width() > 50);
    }

    void finishClosesTheWindowOnlyAfterTheRunReturns()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        bool visibleAfterFinish = false;
        // Calls finish() from inside the run and then lets pending events through. If finish()
        // closed the window directly or by a queued event, it would already be hidden when
        // visibility is read.
        progress.onStart = [&] {
            progress.finish();
            QCoreApplication::processEvents();
            visibleAfterFinish = progress.isVisible();
        };
        // exec() blocks: the timer ticks inside its event loop, onStart runs, and the window
        // closes after the callback has returned. The result is Cancel even after a normal finish,
        // so it does not tell success from failure.
        QCOMPARE(progress.exec(), DialogResult::Cancel);
        QVERIFY(visibleAfterFinish);
        QVERIFY(!progress.isVisible());
    }

    void aCloseRequestDuringTheRunWaitsForIt()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        bool visibleAfterClose = false;
        bool reachedTheEnd = false;
        // After the close request the run goes on using the window. Events are processed twice, so
        // a delayed close would show up either in visibleAfterClose or while the bar moves to 60.
        progress.onStart = [&] {
            progress.close();
            QCoreApplication::processEvents();
            visibleAfterClose = progress.isVisible();
            progress.changeProgress(60);
            QCoreApplication::processEvents();
            reachedTheEnd = true;
        };
        // The run never calls finish() here: the close request alone closes
        // the window, once the run is over.
        QCOMPARE(progress.exec(), DialogResult::Cancel);
        QVERIFY(visibleAfterClose);
        QVERIFY(reachedTheEnd);
        // Closing is not cancelling: the flag stays down, and a run that polls it would carry on.
        QVERIFY(!job.cancelRequested);
    }

    void aFailureIsShownWhileTheWindowIsUp()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        progress.onStart = [&] {
            progress.finish();
            throw PackError("Cannot create /out/data.1");
        };
        dialogs.error("Cannot create /out/data.1.", [&] { QVERIFY(progress.isVisible()); });
        progress.exec();
        QVERIFY(!progress.isVisible());
        FD_VERIFY_SCRIPT(dialogs);
    }

    // ---- Real runs, started by GO ------------------------------------------

    void cancelBeforeTheFirstTickStopsAtTheFirstCheck()
    {
        JobWindow job;
        job.fill({qs(job.folders.source("data.bin", 3'000'000)), "pw", true});
        // The script answers the dialogs that come before the run: OK in the summary, then the
        // output folder in a chooser that must open at the source folder.
        job.dialogs.summary(DialogResult::Ok).folder("Split to :", qs(job.folders.sourceFolder()),
                                                     qs(job.folders.outputFolder()));
        bool beforeTheRun = false;
        Poller poller([&] {
            auto* progress = visibleTopLevel<TformProgress>();
            if (progress == nullptr)
                return false;
            // Records that the click really comes before the tick: no operation has been named yet
            // and the timer is still counting.
            beforeTheRun = progress->operationLbl->text().isEmpty() && progress->Timer1->isActive();
            progress->cancelBtn->click();
            return true;
        });
        job.window->goBtn->click();
        QVERIFY(poller.done());
        QVERIFY(beforeTheRun);
        FD_VERIFY_SCRIPT(job.dialogs);
        // The run started and stopped before its first block, and took
        // away what it had begun.
        QVERIFY(std::filesystem::is_empty(job.folders.outputFolder()));
        QCOMPARE(visibleTopLevel<TformProgress>(), nullptr);
    }

    void cancelDuringTheRunStopsAfterTheCurrentBlock()
    {
        // The source has to be big enough for the bar to be seen strictly between 0 and 100; with
        // a tiny one the first value above 0 could already be 100.
        JobWindow job;
        job.fill({qs(job.folders.source("data.bin", 5'000'000)), "pw", true});
        job.dialogs.summary(DialogResult::Ok).folder("Split to :", qs(job.folders.sourceFolder()),
                                                     qs(job.folders.outputFolder()));
        int percentAtCancel = -1;
        bool openAfterCancel = false;
        Poller poller([&] {
            auto* progress = visibleTopLevel<TformProgress>();
            // A bar above 0 shows that the run has started and made progress.
            if (progress == nullptr || progress->ProgressBar1->value() == 0)
                return false;
            percentAtCancel = progress->ProgressBar1->value();
            progress->cancelBtn->click();
            // A second click while the run is still stopping must change nothing. The window stays
            // open, since the run closes it only when it ends.
            progress->cancelBtn->click();
            openAfterCancel = progress->isVisible();
            return true;
        });
        job.window->goBtn->click();
        QVERIFY(poller.done());
        QVERIFY(openAfterCancel);
        FD_VERIFY_SCRIPT(job.dialogs);
        // A cancelled job leaves no partial set behind: a short set that
        // looks whole would be corrupted data.
        QVERIFY2(percentAtCancel > 0 && percentAtCancel < 100, qPrintable(QString::number(percentAtCancel)));
        QVERIFY(std::filesystem::is_empty(job.folders.outputFolder()));
        QCOMPARE(visibleTopLevel<TformProgress>(), nullptr);
    }

    void theCloseBoxBeforeTheFirstTickPreventsTheRun()
    {
        JobWindow job;
        job.fill({qs(job.folders.source("data.bin", 3'000'000)), "pw", true});
        job.dialogs.summary(DialogResult::Ok).folder("Split to :", qs(job.folders.sourceFolder()),
                                                     qs(job.folders.outputFolder()));
        Poller poller([&] {
            auto* progress = visibleTopLevel<TformProgress>();
            if (progress == nullptr)
                return false;
            // No run has begun, so this closes the window at once, and the pending tick must not
            // start one afterwards.
            progress->close();
            return true;
        });
        job.window->goBtn->click();
        QVERIFY(poller.done());
        FD_VERIFY_SCRIPT(job.dialogs);
        QVERIFY(std::filesystem::is_empty(job.folders.outputFolder()));
        QCOMPARE(visibleTopLevel<TformProgress>(), nullptr);
    }

    void theCloseBoxDuringTheRunNeitherStopsNorShortensIt()
    {
        JobWindow job;
        const std::string source = job.folders.source("data.bin", 5'500'000);
        // The last value is the index of the size preset. With preset 4 these 5'500'000 bytes give
        // the two part files counted below.
        job.fill({qs(source), "pw", false, false, "", 0, 4});
        job.dialogs.summary(DialogResult::Ok).folder("Split to :", qs(job.folders.sourceFolder()),
                                                     qs(job.folders.outputFolder()));
        bool openAfterClose = false;
        // Starts at -1 and is written only by the handler connected after the close request, so a
        // value above 0 proves that the bar moved later.
        int percentAfterClose = -1;
        Poller poller([&] {
            auto* progress = visibleTopLevel<TformProgress>();
            if (progress == nullptr || progress->ProgressBar1->value() == 0)
                return false;
            progress->close();
            openAfterClose = progress->isVisible();
            // Keep watching: the bar must go on moving after the request.
            QObject::connect(progress->ProgressBar1, &QProgressBar::valueChanged, progress,
                             [&](int value) { percentAfterClose = value; });
            return true;
        });
        job.window->goBtn->click();
        QVERIFY(poller.done());
        QVERIFY(openAfterClose);
        QVERIFY(percentAfterClose > 0);
        FD_VERIFY_SCRIPT(job.dialogs);
        const ReadBackSet set = readBackSet(job.folders.outputFolder() + "/data.exe", 1000);
        QCOMPARE(set.partFileCount, 2);
        // Compares the content read back with the source, which would expose a run that ended
        // early but still left the right number of files.
        QVERIFY(set.payload == readFile(source));
        QCOMPARE(visibleTopLevel<TformProgress>(), nullptr);
    }

    void aFailingRunShowsItsErrorWhileTheWindowIsUp()
    {
        JobWindow job;
        job.fill({qs(job.folders.source("data.bin", 2'500'000)), "pw", false, false, "", 0, 2});
        bool windowUp = false;
        // This message ends in a bracket, so it is shown without an added full stop.
        job.dialogs.summary(DialogResult::Ok)
            .folder("Split to :", qs(job.folders.sourceFolder()), qs(job.folders.outputFolder()))
            .error("Fatal error, cannot write file (File too large)", [&] {
                auto* progress = visibleTopLevel<TformProgress>();
                windowUp = progress != nullptr &&
                           progress->operationLbl->text().endsWith(QStringLiteral("data.exe"));
            });
        {
            // A full disk, as far as this process can tell: file 0 cannot
            // be written whole.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            // SIGXFSZ would end the process by default. With the signal ignored, a write beyond
            // the limit fails with an error instead, whose text is "File too large".
            rlimit old{};
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit limit = old;
            // Only the soft limit drops, to 600'000 bytes, because an ordinary process could not
            // raise a lowered hard limit again. The source was written before this, so the limit
            // does not cut it short.
            limit.rlim_cur = 600'000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            job.window->goBtn->click();
            ::setrlimit(RLIMIT_FSIZE, &old);
            // Comes after the old limit is back, so the default signal action is never in force
            // together with the low limit.
            std::signal(SIGXFSZ, oldHandler);
        }
        FD_VERIFY_SCRIPT(job.dialogs);
        QVERIFY(windowUp);
        QCOMPARE(visibleTopLevel<TformProgress>(), nullptr);
        // Nothing is left of the set; the inputs stay as they were.
        QVERIFY(std::filesystem::is_empty(job.folders.outputFolder()));
        // After a failure the main window keeps the password and preset 2, so the user can try
        // again without filling it in anew.
        QCOMPARE(job.window->passEdit->text(), QStringLiteral("pw"));
        QCOMPARE(job.window->selectedPresetIndex(), 2);
    }
};

QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
