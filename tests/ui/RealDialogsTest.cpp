// The dialogs the program shows to a person, driven for real: each test
// finds the open dialog among the top-level windows and answers it.

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "UiTestKit.h"
#include "ui/Dialogs.h"
#include "ui/InfoForm.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

class RealDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void messageBoxAnswers_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("code");
        QTest::newRow("OK by Enter") << false << "enter" << DialogResult::Ok;
        // A box with a single button has no other answer to give, so Esc counts as OK too.
        QTest::newRow("OK by Esc") << false << "escape" << DialogResult::Ok;
        QTest::newRow("OK clicked") << false << "OK" << DialogResult::Ok;
        // Enter picks Yes and Esc picks No, so the two keys must never lead to the same answer in
        // a question.
        QTest::newRow("Yes by Enter") << true << "enter" << DialogResult::Yes;
        QTest::newRow("Yes clicked") << true << "Yes" << DialogResult::Yes;
        QTest::newRow("No by Esc") << true << "escape" << DialogResult::No;
        QTest::newRow("No clicked") << true << "No" << DialogResult::No;
    }

    void messageBoxAnswers()
    {
        QFETCH(bool, question);
        QFETCH(QString, action);
        QFETCH(int, code);
        QtDialogs dialogs;
        QString title;
        QString text;
        // Starts with a value that neither kind of box uses, so the comparison fails if the icon
        // was never read.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Poller poller([&] {
            // The box is created inside the call under test, so the test has no pointer to it and
            // takes the active modal widget instead. Returning false means trying again later.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return false;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            if (action == "enter") {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (action == "escape") {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                for (QAbstractButton* button : box->buttons()) {
                    // Button texts may carry an & for the keyboard shortcut, so "&Yes" is compared
                    // as "Yes". text() returns a copy, and the button keeps its label.
                    if (button->text().remove('&') == action)
                        button->click();
                }
            }
            return true;
        });
        // Blocks until the poller has answered. The \r in the message stands for a line break and
        // must arrive in the box as \n.
        const int answer = dialogs.ShowMessageBeep(
            nullptr, "first line\rsecond line",
            question ? MessageKind::Confirmation : MessageKind::Information,
            question ? MessageButtons::YesNo : MessageButtons::Ok,
            question ? QuestionBeep : PromptBeep);
        QVERIFY(poller.done());
        QCOMPARE(answer, code);
        QCOMPARE(title, question ? QStringLiteral("Confirm") : QStringLiteral("Information"));
        QCOMPARE(icon, question ? QMessageBox::Question : QMessageBox::Information);
        QCOMPARE(text, QStringLiteral("first line\nsecond line"));
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added when the last character has a higher code than the dot, 0x2E. The
        // letter n is 0x6E, so this text gets one; the digit 1 in the next row is 0x31 and gets
        // one as well.
        QTest::newRow("ends in a letter") << "File not found : a.bin" << "File not found : a.bin.";
        QTest::newRow("ends in a digit") << "Cannot create /out/data.1" << "Cannot create /out/data.1.";
        QTest::newRow("ends in a dot") << "Already a sentence." << "Already a sentence.";
        // The neighbours of the dot mark the boundary: a slash is 0x2F and gets a full stop, while
        // a hyphen is 0x2D and a closing bracket 0x29, and both stay as they are.
        QTest::newRow("ends in a slash, above the dot") << "Cannot read /out/" << "Cannot read /out/.";
        QTest::newRow("ends in a bracket, below the dot") << "Cannot create x (Is a directory)"
                                                          << "Cannot create x (Is a directory)";
        QTest::newRow("ends in a hyphen, below the dot") << "a-" << "a-";
        QTest::newRow("ends in a space") << "trailing " << "trailing ";
        // The comparison is not limited to ASCII: ß is U+00DF, far above the dot.
        QTest::newRow("ends in a letter outside ASCII") << "Datei grüß" << "Datei grüß.";
        // There is no last character to look at, so an empty message must stay empty and not turn
        // into a lone dot.
        QTest::newRow("empty") << "" << "";
    }

    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // The qualified name is needed because this test has the same name as the function it
        // checks and hides it inside the class.
        QCOMPARE(farrowdeck::errorBoxText(message), shown);
    }

    void theErrorBox()
    {
        QtDialogs dialogs;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        Poller poller([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return false;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            QTest::keyClick(box, Qt::Key_Return);
            return true;
        });
        // One message for both conversions: the \r becomes a line break, and the final e gets a
        // full stop.
        showErrorBox(dialogs, nullptr, "Fatal error : cannot find \r/app/stubW/stub.exe");
        QVERIFY(poller.done());
        QCOMPARE(title, QStringLiteral("Farrowdeck"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(text, QStringLiteral("Fatal error : cannot find \n/app/stubW/stub.exe."));
        // An error can only be acknowledged, so a second button would be wrong here.
        QCOMPARE(buttons, 1);
    }

    void theFolderChooser_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("a folder chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void theFolderChooser()
    {
        QFETCH(bool, accept);
        TempDir dir;
        std::filesystem::create_directories(dir.file("src"));
        std::filesystem::create_directories(dir.file("out"));
        QWidget owner;
        owner.show();
        QtDialogs dialogs;
        QString startedAt;
        QString title;
        bool modalToOwner = false;
        Poller poller([&] {
            // Works only while the chooser is Qt's own widget; a native system dialog would not
            // turn up among the top-level windows as a visible QFileDialog.
            auto* chooser = visibleTopLevel<QFileDialog>();
            if (chooser == nullptr)
                return false;
            startedAt = chooser->directory().absolutePath();
            title = chooser->windowTitle();
            modalToOwner = chooser->isModal() && chooser->parentWidget() == &owner;
            if (accept) {
                chooser->selectFile(qs(dir.file("out")));
                // accept() is protected in QFileDialog but public in QDialog, so the cast makes
                // the call possible. It is virtual, so the file dialog's own version still runs
                // and checks the selection.
                static_cast<QDialog*>(chooser)->accept();
            } else {
                chooser->reject();
            }
            return true;
        });
        // The start folder is passed with a slash at the end, while absolutePath() reports it
        // without one, hence "src" in the comparison below.
        const QString chosen = dialogs.BrowseForFolder(&owner, "Split to :", qs(dir.file("src/")));
        QVERIFY(poller.done());
        QCOMPARE(startedAt, qs(dir.file("src")));
        QCOMPARE(title, QStringLiteral("Split to :"));
        QVERIFY(modalToOwner);
        // An empty string is how a cancelled chooser is told apart from a chosen folder.
        QCOMPARE(chosen, accept ? qs(dir.file("out")) : QString());
    }

    void theOpenDialogStartsAtTheLastFile()
    {
        TempDir dir;
        writeFile(dir.file("a.bin"), "a");
        writeFile(dir.file("b.bin"), "b");
        QtDialogs dialogs;
        QString startedAt;
        Poller poller([&] {
            auto* dialog = visibleTopLevel<QFileDialog>();
            if (dialog == nullptr)
                return false;
            startedAt = dialog->directory().absolutePath();
            // Picks a different file from the one passed in, so simply handing back the last file
            // would fail the test.
            dialog->selectFile(qs(dir.file("b.bin")));
            static_cast<QDialog*>(dialog)->accept();
            return true;
        });
        // The argument is a file, not a folder: the dialog has to open in the folder that contains
        // it.
        const QString chosen = dialogs.OpenFile(nullptr, qs(dir.file("a.bin")));
        QVERIFY(poller.done());
        QCOMPARE(startedAt, qs(dir.path()));
        QCOMPARE(chosen, qs(dir.file("b.bin")));
    }

    void theSummaryWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("code");
        QTest::newRow("Enter") << "enter" << DialogResult::Ok;
        QTest::newRow("OK clicked") << "ok" << DialogResult::Ok;
        QTest::newRow("Esc") << "escape" << DialogResult::Cancel;
        QTest::newRow("Cancel clicked") << "cancel" << DialogResult::Cancel;
        // Closing the window must count as Cancel, or a run could start without being confirmed.
        QTest::newRow("close box") << "close" << DialogResult::Cancel;
    }

    void theSummaryWindow()
    {
        QFETCH(QString, action);
        QFETCH(int, code);
        QtDialogs dialogs;
        TformInfo summary(nullptr);
        QCOMPARE(summary.size(), QSize(288, 189));
        Poller poller([&] {
            if (!summary.isVisible())
                return false;
            if (action == "enter")
                QTest::keyClick(&summary, Qt::Key_Return);
            else if (action == "escape")
                QTest::keyClick(&summary, Qt::Key_Escape);
            else if (action == "ok")
                summary.BitBtn1->click();
            else if (action == "cancel")
                summary.cancelBtn->click();
            else
                summary.close();
            return true;
        });
        QCOMPARE(dialogs.showSummary(summary), code);
        QVERIFY(poller.done());
    }

    void goWithRealDialogsKeepsTheMainWindowLockedAndLoops()
    {
        // Summary, chooser, overwrite question, chooser again: every one of
        // them modal over the main window, so its password cannot change
        // between the summary and the run.
        JobFolders folders;
        folders.source("data.bin", 1000);
        const std::string existing = folders.outputFolder() + "/data.exe";
        // The file already stands where the run would write its data.exe, which is what brings up
        // the overwrite question.
        writeFile(existing, "keep me");
        QtDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, folders.appFolder());
        window.fnEdit->setText(qs(folders.sourceFolder() + "data.bin"));
        window.passEdit->setText("pw");
        // click() also emits clicked(), which setChecked() would not, so the window reacts as it
        // does to a user.
        window.dontSplitChk->click();
        QVERIFY(activate(&window));

        QStringList seen;
        int stage = 0;
        // Walks through the dialogs by stage: 0 summary, 1 chooser, 2 overwrite question, 3
        // chooser again, 4 done. The stage goes up with each answer, so a dialog that turns up out
        // of order is not answered.
        Poller poller([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible())
                return false;
            // Modal alone is not enough; the main window must also be the parent. A miss is added
            // to the recorded text, so the final comparison fails and names the dialog.
            const bool overMain = modal->isModal() && modal->parentWidget() == &window;
            if (auto* summary = qobject_cast<TformInfo*>(modal); summary != nullptr && stage == 0) {
                seen << QStringLiteral("summary%1").arg(overMain ? "" : " (not modal)");
                summary->BitBtn1->click();
                ++stage;
            } else if (auto* chooser = qobject_cast<QFileDialog*>(modal); chooser != nullptr &&
                                                                         (stage == 1 || stage == 3)) {
                seen << QStringLiteral("chooser at %1%2")
                            .arg(chooser->directory().absolutePath(), overMain ? "" : " (not modal)");
                if (stage == 1) {
                    chooser->selectFile(qs(folders.outputFolder()));
                    static_cast<QDialog*>(chooser)->accept();
                } else {
                    chooser->reject();
                }
                ++stage;
            } else if (auto* box = qobject_cast<QMessageBox*>(modal); box != nullptr && stage == 2) {
                seen << box->text() + (overMain ? "" : " (not modal)");
                // Refusing to overwrite must lead back to the chooser, not end the job or start
                // the run.
                box->button(QMessageBox::No)->click();
                ++stage;
            }
            return stage == 4;
        });
        window.goBtn->click();
        // If the chain stalls, the message lists the dialogs seen so far and so shows where it
        // stopped.
        QVERIFY2(poller.done(), qPrintable(seen.join(" | ")));
        const QString src = qs(folders.root() + "/src");
        // The second chooser opens at the source folder again, although the output folder was
        // picked in the first one.
        QCOMPARE(seen, (QStringList{"summary", "chooser at " + src,
                                    qs(existing) + " already exist\noverwrite ?",
                                    "chooser at " + src}));
        // Neither the No nor the cancelled chooser may touch the old file.
        QCOMPARE(readFile(existing), std::string("keep me"));
    }
};

QTEST_MAIN(RealDialogsTest)
#include "RealDialogsTest.moc"
