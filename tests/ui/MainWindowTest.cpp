// The main window by itself: its controls, the split-size state table, the
// password mask, the command line, drops, the open dialog and the menu.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "ScriptedDialogs.h"
#include "UiTestKit.h"
#include "app/OptionHolder.h"
#include "app/MainForm.h"
#include "ui/AboutForm.h"
#include "ui/OptionForm.h"
#include "pack/PackError.h"
#include "ui/Look.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// What a click does to the split-size controls, and where the focus goes.
struct SplitSizeState {
    // GroupBox1's own flag. Qt disables the children of a disabled group with it, so the two flags
    // below are kept apart from this one.
    bool groupEnabled;
    // Read with isEnabledTo(GroupBox1), which leaves the group's state out. The list can therefore
    // count as enabled inside a disabled group, as the "crypt only ticked" row expects.
    bool listOwnFlag;
    QColor listColour;
    bool customOwnFlags;  // splitSizeEdit and unitCombo
    QColor customColour;
    QColor customChkColour;
    QString focus;  // object name
};

// The click lands 8 pixels from the left edge, on the tick square. mouseClick aims at the widget's
// centre by default, and a check box wider than its caption does not react to a click beyond the
// caption.
void clickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// Sends a drag and a drop of `urls` to the window, as the desktop would.
bool dropOn(TformMain& window, const QList<QUrl>& urls)
{
    // Both events keep only a pointer to this object, so it has to outlive them. sendEvent returns
    // after delivery, which makes a local variable enough.
    QMimeData data;
    data.setUrls(urls);
    // The point lies over the file name box but is given in window coordinates, because the events
    // go straight to the window. Whether a child control would catch a real drag first is left to
    // dropsAnywhereReachTheWindow.
    const QPoint at = window.fnEdit->mapTo(&window, window.fnEdit->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // The enter event has to come first and be accepted: Qt delivers a drop to the widget that
    // accepted the drag. A refused drag ends here with false, as no drop would follow it on a
    // desktop.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

}  // namespace

// Lets the struct travel through QTest::addColumn and QFETCH, which store values as meta types.
// The macro has to stand outside every namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(SplitSizeState)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Sizes are written with the locale's decimal sign, so the default locale is pinned rather
    // than taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // QTest calls this after each data row, also when a check failed and left the test early. The
    // German row of presetRows therefore cannot leak its decimal comma into later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void windowAndControlsAtStart()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QVERIFY(activate(&window));

        QCOMPARE(window.windowTitle(), QStringLiteral("Farrowdeck " FD_PROJECT_VERSION));
        QCOMPARE(window.centralWidget()->size(), QSize(394, 472));
        // Equal minimum and maximum sizes mean that the window cannot be resized, which goes with
        // the missing maximize button checked next.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(window.appFolder(), std::string("/nowhere/"));

        // Where the designed width would clip a control's text in this
        // platform's font, the control grows to the right, and only then.
        const struct {
            QWidget* control;
            // Left, top, width and height, relative to the control's parent. customChk's top of
            // 128 is counted inside GroupBox1, for instance, not from the top of the window.
            QRect place;
        } places[] = {
            {window.fnEdit, {16, 32, 337, 21}},       {window.openBtn, {354, 32, 23, 23}},
            {window.passEdit, {16, 88, 201, 21}},     {window.showPassChk, {16, 112, 193, 17}},
            {window.dontSplitChk, {16, 168, 193, 17}}, {window.GroupBox1, {8, 192, 377, 185}},
            {window.customChk, {16, 128, 57, 17}},    {window.splitSizeEdit, {16, 148, 105, 21}},
            {window.unitCombo, {128, 147, 41, 22}},   {window.spzList, {16, 25, 345, 97}},
            {window.goBtn, {160, 400, 75, 25}},       {window.Shape1, {8, 8, 65, 17}},
            {window.Shape2, {8, 64, 65, 17}},         {window.Shape3, {8, 144, 65, 17}},
            {window.Bevel1, {56, 17, 331, 2}},        {window.Bevel3, {56, 153, 331, 2}},
        };
        for (const auto& [control, place] : places) {
            const QRect at = control->geometry();
            // The expected width is the larger of the designed one and the one the font needs. For
            // customChk, designed 57 wide, a size hint of 70 gives 70 and a hint of 50 still gives
            // 57.
            const int fitted = std::max(place.width(), control->sizeHint().width());
            // Only check boxes and combo boxes may widen. The other controls must match the table
            // exactly, and for all of them the corner and the height stay as designed.
            const bool grows = qobject_cast<QCheckBox*>(control) != nullptr ||
                               qobject_cast<QComboBox*>(control) != nullptr;
            QVERIFY2(at == QRect(place.topLeft(), QSize(grows ? fitted : place.width(), place.height())),
                     qPrintable(control->objectName()));
        }
        // Each caption sits inside its badge.
        const std::pair<QLabel*, QWidget*> headings[] = {
            {window.Label1, window.Shape1}, {window.Label2, window.Shape2}, {window.Label3, window.Shape3}};
        // The adjustment cuts the caption's rectangle to its top pixel row: a height of 20 becomes
        // 20 - 20 + 1 = 1. Left, right and top must lie in the badge, while a tall font may reach
        // below its 17 pixels.
        for (const auto& [caption, badge] : headings)
            QVERIFY(badge->geometry().contains(caption->geometry().adjusted(0, 0, 0, -caption->height() + 1)));
        QCOMPARE(window.Label1->text(), QStringLiteral("File name"));
        QCOMPARE(window.Label2->text(), QStringLiteral("Password"));
        QCOMPARE(window.Label3->text(), QStringLiteral("Split size"));
        QCOMPARE(window.customChk->parentWidget(), window.GroupBox1);

        // Tab order, as designed.
        const QList<QWidget*> order = {window.fnEdit,    window.openBtn,       window.passEdit,
                                       window.showPassChk, window.dontSplitChk, window.customChk,
                                       window.splitSizeEdit, window.unitCombo, window.spzList,
                                       window.goBtn};
        // Compares neighbours in the list. Widgets that are not listed, such as a control's inner
        // parts, are stepped over, and the first listed widget reached must be the expected one.
        // The walk always ends, since the focus chain is a ring and leads back to order[i - 1],
        // which is listed too.
        for (int i = 1; i < order.size(); ++i) {
            QWidget* next = order[i - 1]->nextInFocusChain();
            while (next != order[i] && !order.contains(next))
                next = next->nextInFocusChain();
            QVERIFY2(next == order[i], qPrintable(order[i - 1]->objectName()));
        }

        // 255 is the largest length that one length byte can hold. showPasswordTogglesTheMask
        // checks the same limit in bytes.
        QCOMPARE(window.passEdit->maxLength(), 255);
        QCOMPARE(window.passEdit->echoMode(), QLineEdit::Password);
        QVERIFY(!window.goBtn->isDefault() && !window.goBtn->autoDefault());
        QCOMPARE(window.unitCombo->count(), 3);
        QCOMPARE(window.unitCombo->itemText(0), QStringLiteral("KB"));
        QCOMPARE(window.unitCombo->itemText(2), QStringLiteral("GB"));
        QCOMPARE(window.unitCombo->currentIndex(), 0);
        // -1 stands for no row chosen, so the window starts without a preset.
        QCOMPARE(window.selectedPresetIndex(), -1);

        // The start row of the state table.
        QVERIFY(window.GroupBox1->isEnabled());
        QVERIFY(window.spzList->isEnabled());
        // The start colour has its own check because the state table never returns to it: its
        // "custom unticked" row expects inactiveCaptionText() for the list, not windowColour().
        QCOMPARE(look::controlColour(window.spzList), look::windowColour());
        QVERIFY(!window.splitSizeEdit->isEnabled() && !window.unitCombo->isEnabled());
        QCOMPARE(look::controlColour(window.splitSizeEdit), look::buttonFace());
        QCOMPARE(look::controlColour(window.unitCombo), look::buttonFace());
        QCOMPARE(look::controlColour(window.customChk), look::captionText());
        QCOMPARE(look::controlColour(window.fnEdit), look::inactiveCaptionText());
        QCOMPARE(look::controlColour(window.passEdit), look::inactiveCaptionText());
        QCOMPARE(window.centralWidget()->palette().color(QPalette::Window), look::captionText());
        // Focus may arrive only once events have been processed, so the check is retried. With no
        // file on the command line it goes to the file name box; commandLineArgument expects the
        // password box instead.
        QTRY_COMPARE(QApplication::focusWidget(), window.fnEdit);
    }

    void presetRows_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("row3");
        QTest::newRow("decimal point") << QLocale::c() << "1.4 MB";
        QTest::newRow("decimal comma") << QLocale(QLocale::German, QLocale::Germany) << "1,4 MB";
    }

    void presetRows()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, row3);
        // Set before the window is built, so that the rows it fills in are written with this
        // locale's decimal sign. cleanup() puts the C locale back.
        QLocale::setDefault(locale);
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");

        // The empty fourth entry is never compared: row 3 is the one text that depends on the
        // locale, and its expected value comes from the data row.
        const QStringList expected = {"100 KB", "500 KB", "1 MB",   "",       "2 MB",
                                      "5 MB",   "10 MB",  "20 MB",  "50 MB",  "100 MB",
                                      "150 MB", "650 MB", "700 MB"};
        // Checked before the loop because a failed QCOMPARE leaves the test, and item(row) gives
        // null for a row that does not exist.
        QCOMPARE(window.spzList->count(), 13);
        for (int row = 0; row < 13; ++row) {
            const QString text = row == 3 ? row3 : expected[row];
            QCOMPARE(window.spzList->item(row)->text(), text);
        }
        // Choosing the fourth row gives the index 3.
        QTest::mouseClick(window.spzList->viewport(), Qt::LeftButton, Qt::NoModifier,
                          window.spzList->visualItemRect(window.spzList->item(3)).center());
        QCOMPARE(window.selectedPresetIndex(), 3);
    }

    void splitSizeStateTable_data()
    {
        // Object names of check boxes, clicked from left to right. The state column describes the
        // window after the last click.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<SplitSizeState>("state");
        const QColor inactive = look::inactiveCaptionText();
        const QColor face = look::buttonFace();
        const QColor white = look::captionText();
        // Ticking the custom box swaps the two ways to give a size: the list goes off and takes
        // the button colour, the edit and the unit box come on, and the focus moves to the edit.
        QTest::newRow("custom ticked")
            << QStringList{"customChk"}
            << SplitSizeState{true, false, face, true, inactive, white, "splitSizeEdit"};
        QTest::newRow("custom unticked")
            << QStringList{"customChk", "customChk"}
            << SplitSizeState{true, true, inactive, false, face, white, "spzList"};
        // Crypt only switches off the group alone. The list keeps its own flag, yet it and the
        // custom box's caption take the button colour, so they look disabled too. The focus stays
        // on the box that was clicked.
        QTest::newRow("crypt only ticked")
            << QStringList{"dontSplitChk"}
            << SplitSizeState{false, true, face, false, face, face, "dontSplitChk"};
        // Two clicks do not lead back to the start: the custom box keeps the button colour it got
        // when crypt only was ticked. That differs from "custom unticked", where it is still
        // white.
        QTest::newRow("crypt only unticked, custom unticked")
            << QStringList{"dontSplitChk", "dontSplitChk"}
            << SplitSizeState{true, true, inactive, false, face, face, "spzList"};
        // The first click turns the list off and the custom fields on, the second disables the
        // group, and the third enables it again. The choice made before crypt only has to survive,
        // so the focus goes to the edit and not to the list.
        QTest::newRow("crypt only unticked, custom ticked")
            << QStringList{"customChk", "dontSplitChk", "dontSplitChk"}
            << SplitSizeState{true, false, face, true, inactive, face, "splitSizeEdit"};
        // The custom fields keep their own enabled flag under the disabled group and change only
        // their colour. That flag is what lets the row above come back to the custom fields.
        QTest::newRow("crypt only ticked over custom")
            << QStringList{"customChk", "dontSplitChk"}
            << SplitSizeState{false, false, face, true, face, face, "dontSplitChk"};
    }

    void splitSizeStateTable()
    {
        QFETCH(QStringList, clicks);
        QFETCH(SplitSizeState, state);
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QVERIFY(activate(&window));
        // Inputs that every change must leave alone.
        window.spzList->setCurrentRow(5);
        // GB, the third unit. Together with row 5 and the text "1.5" it differs from the start
        // values, so a handler that reset an input would show up in the last three checks.
        window.unitCombo->setCurrentIndex(2);
        window.splitSizeEdit->setText("1.5");

        // The names must match the boxes' object names, because findChild returns null for an
        // unknown one and clickBox uses the pointer at once.
        for (const QString& name : clicks)
            clickBox(window.findChild<QCheckBox*>(name));

        QCOMPARE(window.GroupBox1->isEnabled(), state.groupEnabled);
        // isEnabled() would be false in each row whose group is off. isEnabledTo() stops below the
        // group and shows the flag that the handlers set on the list itself.
        QCOMPARE(window.spzList->isEnabledTo(window.GroupBox1), state.listOwnFlag);
        QCOMPARE(look::controlColour(window.spzList), state.listColour);
        QCOMPARE(window.splitSizeEdit->isEnabledTo(window.GroupBox1), state.customOwnFlags);
        QCOMPARE(window.unitCombo->isEnabledTo(window.GroupBox1), state.customOwnFlags);
        QCOMPARE(look::controlColour(window.splitSizeEdit), state.customColour);
        QCOMPARE(look::controlColour(window.unitCombo), state.customColour);
        QCOMPARE(look::controlColour(window.customChk), state.customChkColour);
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), state.focus);

        QCOMPARE(window.selectedPresetIndex(), 5);
        QCOMPARE(window.unitCombo->currentIndex(), 2);
        QCOMPARE(window.splitSizeEdit->text(), QStringLiteral("1.5"));
    }

    void disabledListKeepsItsTextColour()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        for (QWidget* control : {static_cast<QWidget*>(window.spzList),
                                 static_cast<QWidget*>(window.unitCombo)}) {
            // Qt picks colours from the Disabled group of the palette for a disabled widget and
            // would normally grey the text. Comparing the two groups checks this without disabling
            // or drawing the control. Both roles are compared, as a list and a combo box do not
            // draw their text with the same one.
            const QPalette palette = control->palette();
            QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text),
                     palette.color(QPalette::Active, QPalette::Text));
            QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText),
                     palette.color(QPalette::Active, QPalette::ButtonText));
        }
    }

    void showPasswordTogglesTheMask()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QVERIFY(activate(&window));
        window.passEdit->setFocus();
        QTest::keyClicks(window.passEdit, "s3cret");
        // displayText() is what the box shows, one asterisk for each of the six characters. text()
        // would return the password whether or not it is masked.
        QCOMPARE(window.passEdit->displayText(), QStringLiteral("******"));
        clickBox(window.showPassChk);
        QCOMPARE(window.passEdit->displayText(), QStringLiteral("s3cret"));
        clickBox(window.showPassChk);
        QCOMPARE(window.passEdit->displayText(), QStringLiteral("******"));

        // No more than 255 characters can be typed.
        window.passEdit->clear();
        QTest::keyClicks(window.passEdit, QString(300, QLatin1Char('x')));
        QCOMPARE(window.passEdit->text().size(), 255);

        // The header stores bytes: two-byte characters fill it at 127, so
        // every password the box accepts can be stored.
        window.passEdit->clear();
        // U+00E9 takes two bytes in UTF-8. After 127 of them the box holds 254 bytes, and a 128th
        // would make 256, one more than fits, so the remaining 73 presses must change nothing.
        for (int i = 0; i < 200; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0x00e9)));
            QApplication::sendEvent(window.passEdit, &press);
        }
        QCOMPARE(window.passEdit->text(), QString(127, QChar(0x00e9)));
        // One byte is still free, so a one-byte character is accepted: 254 + 1 = 255. The limit
        // thus counts bytes, and the box now holds 128 characters.
        QTest::keyClicks(window.passEdit, QStringLiteral("x"));
        QCOMPARE(window.passEdit->text().toUtf8().size(), 255);
    }

    void commandLineArgument()
    {
        ScriptedDialogs dialogs;
        const QString path = QStringLiteral("/some folder/with spaces.bin");
        ScriptedShell shell;
        // Only the first argument is used. The test creates neither path, so the window has to
        // show the first one as given, spaces included, without scripting a dialog for it.
        TformMain window(dialogs, shell, {path, QStringLiteral("/ignored/second")}, "/nowhere/");
        QVERIFY(activate(&window));
        QCOMPARE(window.fnEdit->text(), path);
        QTRY_COMPARE(QApplication::focusWidget(), window.passEdit);
        FD_VERIFY_SCRIPT(dialogs);
    }

    // Nemo's action hands the file over as a file: URI (the one form of a
    // path its command line carries whole); the window takes the path.
    void commandLineFileUri()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        // Covers characters that are easily damaged on the way: an apostrophe left as it is, an
        // encoded space, quote and backslash, and a character of three UTF-8 bytes. "%25f" must
        // become "%f" and stop there, so the text is decoded exactly once.
        TformMain window(dialogs, shell, {QStringLiteral("file:///tmp/it's%20%22q%22%20%25f%20%5C%20%E6%97%A5.txt")},
                         "/nowhere/");
        QVERIFY(activate(&window));
        QCOMPARE(window.fnEdit->text(), QStringLiteral("/tmp/it's \"q\" %f \\ \u65e5.txt"));
        FD_VERIFY_SCRIPT(dialogs);
    }

    void dropFiles_data()
    {
        QTest::addColumn<QStringList>("dropped");  // relative to the temp folder, or a URL
        QTest::addColumn<QString>("taken");        // empty: nothing changes
        QTest::newRow("one file") << QStringList{"a.bin"} << "a.bin";
        // The order of the drop decides, not the order of the names: b.bin is taken although a.bin
        // sorts before it.
        QTest::newRow("three files, the first taken")
            << QStringList{"b.bin", "a.bin", "c.bin"} << "b.bin";
        QTest::newRow("a folder") << QStringList{"folder"} << "";
        // Only the first entry counts. The window does not search the rest of the drop for a file
        // it could take.
        QTest::newRow("a folder before a file") << QStringList{"folder", "a.bin"} << "";
        QTest::newRow("a path that does not exist") << QStringList{"gone.bin"} << "";
        // The spaces belong to the name. A trimmed path would point to a file that this test does
        // not create.
        QTest::newRow("a name with spaces at its ends") << QStringList{" spaced.bin "}
                                                        << " spaced.bin ";
        // "long" is a key, not a file name: resolve() in dropFiles turns it into the long path
        // built there.
        QTest::newRow("a path longer than 254 characters") << QStringList{"long"} << "long";
        QTest::newRow("not a local file") << QStringList{"https://example.org/a.bin"} << "";
    }

    void dropFiles()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, taken);
        TempDir dir;
        for (const char* name : {"a.bin", "b.bin", "c.bin", " spaced.bin "})
            writeFile(dir.file(name), "x");
        std::filesystem::create_directories(dir.file("folder"));
        // A path of well over 254 characters, and its 254-character cut,
        // which names a different file that must not be taken.
        std::string longFolder = dir.file(std::string(120, 'd') + "/" + std::string(120, 'e'));
        // Two folders of 120 characters each keep the single names short enough for the file
        // system while the whole path grows long. The path adds up to 266 characters plus the
        // temporary folder's own, so it is over 254 wherever that folder lies.
        std::filesystem::create_directories(longFolder);
        const std::string longPath = longFolder + "/file-behind-the-cut.bin";
        QVERIFY(longPath.size() > 254);
        writeFile(longPath, "x");
        const std::filesystem::path cut = longPath.substr(0, 254);
        // Where the cut falls depends on the length of the temporary folder's path. With 20
        // characters it leaves 112 of the 120 e's, so the decoy is a file beside the second
        // folder. If the cut falls where its parent folder does not exist, no decoy can be written
        // and the row runs without one.
        if (std::filesystem::is_directory(cut.parent_path()))
            writeFile(cut.string(), "wrong file");

        // Used for the dropped URLs and for the expected text alike, so both sides name the same
        // path.
        const auto resolve = [&](const QString& name) {
            return name == "long" ? qs(longPath) : qs(dir.file(name.toStdString()));
        };
        QList<QUrl> urls;
        for (const QString& name : dropped)
            urls << (name.startsWith("https:") ? QUrl(name) : QUrl::fromLocalFile(resolve(name)));

        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QVERIFY(activate(&window));
        // A known text and focus make "nothing changes" visible: an emptied box or a moved focus
        // would be noticed.
        window.fnEdit->setText("typed");
        window.fnEdit->setFocus();
        // The drop has to be accepted in all rows, also in those that take nothing. That an entry
        // was turned down shows only in the unchanged text and focus.
        QVERIFY(dropOn(window, urls));
        if (taken.isEmpty()) {
            QCOMPARE(window.fnEdit->text(), QStringLiteral("typed"));
            QTRY_COMPARE(QApplication::focusWidget(), window.fnEdit);
        } else {
            QCOMPARE(window.fnEdit->text(), resolve(taken));
            QTRY_COMPARE(QApplication::focusWidget(), window.passEdit);
        }
        FD_VERIFY_SCRIPT(dialogs);
    }

    void dropsAnywhereReachTheWindow()
    {
        // A drag is offered to the widget under the cursor, then to its
        // parents; no control may keep a dropped file for itself.
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QVERIFY(window.acceptDrops());
        // Line edits accept drops by default in Qt, so they need it switched off. findChildren
        // looks through all levels and thus reaches the inner widgets of the controls as well.
        // dropOn would not notice a control that keeps the file, since it sends its events to the
        // window directly.
        for (QWidget* child : window.centralWidget()->findChildren<QWidget*>())
            QVERIFY2(!child->acceptDrops(), qPrintable(child->objectName()));
    }

    void openDialog()
    {
        TempDir dir;
        const QString first = qs(dir.file("first.bin"));
        ScriptedDialogs dialogs;
        // Each pair is the path the dialog is expected to start at and the one it returns. The
        // second call starts at the file chosen by the first, and its empty result means Cancel.
        dialogs.open(QString(), first).open(first, QString());
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QVERIFY(activate(&window));

        window.openBtn->click();
        QCOMPARE(window.fnEdit->text(), first);
        QTRY_COMPARE(QApplication::focusWidget(), window.passEdit);

        // Cancelled: nothing changes, and the dialog had started at the file
        // chosen last.
        window.fnEdit->setText("edited");
        // The focus is put somewhere other than the password box, where a successful choice sends
        // it, so that a cancelled dialog that moved it would be caught.
        window.showPassChk->setFocus();
        window.openBtn->click();
        QCOMPARE(window.fnEdit->text(), QStringLiteral("edited"));
        QTRY_COMPARE(QApplication::focusWidget(), window.showPassChk);
        FD_VERIFY_SCRIPT(dialogs);
    }

    void menuEntries()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/nowhere/");
        QCOMPARE(window.ProgX->title(), QStringLiteral("ProgX"));
        QStringList captions;
        for (const QAction* action : window.ProgX->actions()) {
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
            // No entry may carry a keyboard shortcut, and separators are checked along with the
            // rest.
            QVERIFY(action->shortcut().isEmpty());
        }
        QCOMPARE(captions, (QStringList{"Quick start", "Option", "-", "Products", "-", "About Me"}));

        // Unset handlers do nothing; set ones run, and their failures reach
        // the error box.
        window.menuHandlers = {};
        for (QAction* action : {window.quickStartAct, window.optionAct, window.Products1,
                                window.aboutAct})
            action->trigger();
        QStringList called;
        window.menuHandlers.quickStart = [&] { called << "quickStart"; };
        window.menuHandlers.option = [&] { called << "option"; };
        window.menuHandlers.products = [&] { called << "products"; };
        // Thrown without a full stop, while the error box is expected to show the text with one.
        // As the About entry is triggered last, the three handlers before it have already put
        // their names into the list.
        window.menuHandlers.about = [] { throw PackError("Cannot open the About window"); };
        dialogs.error("Cannot open the About window.");
        for (QAction* action : {window.quickStartAct, window.optionAct, window.Products1,
                                window.aboutAct})
            action->trigger();
        QCOMPARE(called, (QStringList{"quickStart", "option", "products"}));
        FD_VERIFY_SCRIPT(dialogs);
        FD_VERIFY_SCRIPT(shell);
    }

    // The entries as the window wires them: the help page and the products
    // page go to the shell the window was given, "About Me" and "Option"
    // open their windows.
    void menuEntriesAsWired()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/opt/farrowdeck/");
        // The products page stays a product page whatever the settings hold.
        QCOMPARE(window.option().productsPage().path(), QStringLiteral("/product.php"));
        // The help page's address is the application folder with "help/Farrowdeck.htm" added. The
        // two pages are expected in the order in which the entries are triggered below.
        shell.opening(&window, QUrl::fromLocalFile("/opt/farrowdeck/help/Farrowdeck.htm"))
            .opening(&window, window.option().productsPage());
        window.quickStartAct->trigger();
        window.Products1->trigger();
        FD_VERIFY_SCRIPT(shell);

        // The About window is the one made at creation, hidden until asked
        // for; its links go to the main window's shell.
        QVERIFY(window.aboutWindow() != nullptr);
        QVERIFY(!window.aboutWindow()->isVisible());
        // The first argument is the window the link is opened for: here the About window, although
        // the shell is the main window's.
        shell.opening(window.aboutWindow(), QUrl(QStringLiteral("https://quorvane.example/")));
        bool aboutSeen = false;
        QTimer closer;
        // Triggering "About Me" holds this test up until the window is closed, so the click and
        // the close have to come from a timer that runs meanwhile. Ticks before the window is
        // visible do nothing.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (window.aboutWindow()->isVisible()) {
                aboutSeen = true;
                QLabel* link = window.aboutWindow()->websiteLbl;
                QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
                window.aboutWindow()->close();
            }
        });
        closer.start(20);
        window.aboutAct->trigger();
        // Stopped right after the entry returns. Had it returned without waiting, the timer would
        // not have run, and aboutSeen would still be false in the next check.
        closer.stop();
        QVERIFY(aboutSeen);
        QVERIFY(!window.aboutWindow()->isVisible());
        FD_VERIFY_SCRIPT(shell);

        // "Option" opens the options window over this one. There is no
        // registrar under /opt/farrowdeck/ to read the entries back, so the
        // box is off and cannot be changed, whatever was stored; Cancel
        // stores nothing and starts nothing.
        QCOMPARE(window.option().AddToContextMenu, 1);
        // These start as the opposite of what is expected, and the owner as null, so the checks
        // below also fail if the options window never opened.
        bool shownTicked = true;
        bool boxEnabled = true;
        QWidget* owner = nullptr;
        // Only notes the values. The checks follow in the test's own body, where a failed QCOMPARE
        // or QVERIFY ends the test instead of just leaving this function.
        dialogs.options(TformOption::ResultCancel, [&](TformOption& form) {
            shownTicked = form.CheckBox1->isChecked();
            boxEnabled = form.CheckBox1->isEnabled();
            owner = form.parentWidget();
        });
        window.optionAct->trigger();
        QVERIFY(!shownTicked);
        QVERIFY(!boxEnabled);
        QCOMPARE(owner, &window);
        // The settings file must not exist at all, which shows that neither building the window
        // nor cancelling the options wrote one.
        QVERIFY(!QFile::exists(window.option().settingsPath()));
        FD_VERIFY_SCRIPT(dialogs);
        FD_VERIFY_SCRIPT(shell);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
