// The options window itself, offscreen: its layout, its results, and
// what it says about the context-menu entries.

#include "WindowTesting.h"

#include "ui/Dialogs.h"
#include "ui/Look.h"
#include "ui/OptionForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <QtTest>

using namespace farrowdeck;

namespace {

// Test rows carry these values as plain ints, since the "how" column is declared as int;
// closingGivesItsResult casts them back before calling closeBy.
enum class Close { OkButton, Enter, CancelButton, Escape, CloseBox };

// Sends the input to a form that is already on screen. Both keys go to the form itself and not to
// a button, so they test how the window handles Enter and Esc, while the mouse rows test the
// buttons.
void closeBy(TformOption& form, Close how)
{
    switch (how) {
    case Close::OkButton: QTest::mouseClick(form.BitBtn1, Qt::LeftButton); break;
    case Close::Enter: QTest::keyClick(&form, Qt::Key_Return); break;
    case Close::CancelButton: QTest::mouseClick(form.cancelBtn, Qt::LeftButton); break;
    case Close::Escape: QTest::keyClick(&form, Qt::Key_Escape); break;
    // Goes through the native window, as the title bar's close box does, and not through
    // QWidget::close(). windowHandle() is null until the native window has been created, so the
    // form must have been shown first.
    case Close::CloseBox: form.windowHandle()->close(); break;
    }
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only supplies the
// rows for the slot it is named after.
class OptionWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layoutAsDesigned();
    void closingGivesItsResult_data();
    void closingGivesItsResult();
    void picture();
};

// The form is not shown in this test, so the sizes, positions and texts read here are those it has
// straight after construction.
void OptionWindowTest::layoutAsDesigned()
{
    // The owner is declared first so that the form is destroyed first. The other way round, the
    // owner would try to delete a child that lives on the stack.
    QWidget owner;
    TformOption form(&owner);
    QCOMPARE(form.size(), QSize(225, 298));
    QVERIFY(form.isWindow());
    QCOMPARE(form.parentWidget(), &owner);
    // The flags also hold hints such as the close button, so they are masked down to the window
    // type. Qt::Tool is made of several bits shared with other types, which is why the masked
    // value is compared whole.
    QCOMPARE(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(form.windowTitle().isEmpty());
    QCOMPARE(form.palette().color(QPalette::Window), QColor(216, 228, 248));

    // Each place is x, y, width, height within the window. The buttons sit symmetrically: OK
    // starts 24 from the left, and Cancel ends at 126 + 75 = 201, which is 24 short of the width
    // of 225. The note above them ends at 186 + 70 = 256, leaving 6 rows before the buttons at
    // 262.
    const struct {
        QWidget* control;
        const char* name;
        QRect place;
    } places[] = {
        {form.Shape1, "Shape1", {8, 8, 65, 17}},
        {form.Bevel4, "Bevel4", {71, 17, 146, 2}},
        {form.classicNoteLbl, "classicNoteLbl", {16, 186, 201, 70}},
        {form.BitBtn1, "BitBtn1", {24, 262, 75, 25}},
        {form.cancelBtn, "cancelBtn", {126, 262, 75, 25}},
    };
    for (const auto& row : places) {
        QCOMPARE(row.control->objectName(), QString::fromLatin1(row.name));
        QCOMPARE(row.control->geometry(), row.place);
    }
    // What the password does: its own pair of choices, classic by default.
    QCOMPARE(form.protectionLbl->text(), QStringLiteral("Password:"));
    QCOMPARE(form.classicRadio->text(), QStringLiteral("classic scrambling"));
    QCOMPARE(form.strongRadio->text(), QStringLiteral("strong encryption"));
    QVERIFY(form.classicRadio->isChecked());
    QVERIFY(form.stubWindowsRadio->isChecked());
    // Picking strong must clear classic, as the two form one group, and must leave the Windows
    // choice alone. The form keeps strong picked for the rest of the test.
    form.strongRadio->setChecked(true);
    QVERIFY(!form.classicRadio->isChecked());
    QVERIFY(form.stubWindowsRadio->isChecked());  // the two choices do not exclude each other
    QCOMPARE(form.Label5->text(), QStringLiteral("Option"));
    QCOMPARE(form.Label5->pos(), QPoint(16, 10));
    QCOMPARE(form.Bevel4->frameShadow(), QFrame::Sunken);
    QCOMPARE(form.CheckBox1->text(), QStringLiteral("Add shortcut to context menu"));
    QCOMPARE(form.CheckBox1->pos(), QPoint(16, 40));
    // The width the text needs depends on the font in use, so it is checked against the size hint
    // and not against a fixed number.
    QVERIFY(form.CheckBox1->width() >= form.CheckBox1->sizeHint().width());
    // Which file managers get the entry, said in the window, in full view
    // between the box and the buttons.
    QCOMPARE(form.fileManagersLbl->text(), QStringLiteral("In GNOME Files, Nemo, Caja, Thunar and Dolphin"));
    QVERIFY(form.fileManagersLbl->geometry().top() >= form.CheckBox1->geometry().bottom());
    // QRect::bottom() is the last row inside the rectangle, so with the buttons at 262 the label
    // may reach down to row 261.
    QVERIFY(form.fileManagersLbl->geometry().bottom() < form.BitBtn1->geometry().top());
    QVERIFY(form.rect().contains(form.fileManagersLbl->geometry()));
    // The height the wrapped text needs at the label's actual width; if that were more than the
    // label has, the last lines would be cut off.
    QVERIFY(form.fileManagersLbl->heightForWidth(form.fileManagersLbl->width()) <=
            form.fileManagersLbl->height());
    // What it says instead, when the entries are not all there or cannot be
    // read, fits the same place.
    for (const ContextMenuState state : {ContextMenuState::Partly, ContextMenuState::Unreadable,
                                         ContextMenuState::NoRegistrar}) {
        // A new form for each state, so that no text is left over from the state before; a failure
        // prints the text that did not fit.
        TformOption noted(&owner);
        noted.showEntries(state);
        QVERIFY2(noted.fileManagersLbl->heightForWidth(noted.fileManagersLbl->width()) <=
                     noted.fileManagersLbl->height(),
                 qPrintable(noted.fileManagersLbl->text()));
    }
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("OK"));
    // The default button is the one Enter presses, which the "Enter presses OK" row relies on.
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
    // Both radio buttons lie in the same band between their label and the buttons, so the checks
    // above would not notice one covering the other.
    QVERIFY(!form.stubWindowsRadio->geometry().intersects(form.stubLinuxRadio->geometry()));
    // The Tab order, one step per line: box, Windows, Linux, classic, strong, OK, Cancel. The
    // focus chain also holds widgets that take no focus, so a label slipping in between two of
    // these would fail the comparison too.
    QCOMPARE(form.CheckBox1->nextInFocusChain(), form.stubWindowsRadio);
    QCOMPARE(form.stubWindowsRadio->nextInFocusChain(), form.stubLinuxRadio);
    QCOMPARE(form.stubLinuxRadio->nextInFocusChain(), form.classicRadio);
    QCOMPARE(form.classicRadio->nextInFocusChain(), form.strongRadio);
    QCOMPARE(form.strongRadio->nextInFocusChain(), form.BitBtn1);
    for (QWidget* radio : {static_cast<QWidget*>(form.classicRadio), static_cast<QWidget*>(form.strongRadio)}) {
        QVERIFY(radio->geometry().top() > form.protectionLbl->geometry().bottom());
        QVERIFY(radio->geometry().bottom() < form.BitBtn1->geometry().top());
        QVERIFY(form.rect().contains(radio->geometry()));
        QVERIFY(radio->width() >= radio->sizeHint().width());
    }
    QCOMPARE(form.BitBtn1->nextInFocusChain(), form.cancelBtn);
}

void OptionWindowTest::closingGivesItsResult_data()
{
    // The column types must match the QFETCH types in the test exactly, hence the int casts of the
    // enum below.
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
    // Keeps -1 until showOptions returns, so the comparison below sees the result only of a window
    // that really closed.
    int got = -1;
    // showOptions blocks while the window is open, so the closing input has to come from the
    // second callback, which is handed the shown form.
    QVERIFY(test::whileModal<TformOption>([&] { got = dialogs.showOptions(form); },
                                          [&](TformOption& shown) { closeBy(shown, Close(how)); }));
    QCOMPARE(got, result);
    QVERIFY(!form.isVisible());
}

// Nothing is compared here: the test asks only that the window appears and that its pictures can
// be saved.
void OptionWindowTest::picture()
{
    QWidget owner;
    TformOption form(&owner);
    form.CheckBox1->setChecked(true);
    form.show();
    // The window must be on screen before it is pictured, and show() alone does not wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(test::savePicture(&form, QStringLiteral("OptionForm.png")));
    form.showEntries(ContextMenuState::Partly);
    QVERIFY(test::savePicture(&form, QStringLiteral("OptionForm-partly.png")));
    form.showEntries(ContextMenuState::NoRegistrar);
    QVERIFY(test::savePicture(&form, QStringLiteral("OptionForm-no-registrar.png")));
}

// Creates the application object before any test runs, as no widget can be made without one. The
// .moc file is included because the Q_OBJECT class is declared in this .cpp file and not in a
// header.
QTEST_MAIN(OptionWindowTest)
#include "OptionWindowTest.moc"
