// Every window in each of its states, measured with the font it draws in:
// each text a label, a check box or a button shows fits inside it, and no
// two of them cover each other (an empty label still paints over what lies
// under it). Run at the scale factors the program meets (QT_SCALE_FACTOR).

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <vector>

#include "testkit/SummaryStates.h"
#include "UiTestKit.h"
#include "forms/SummaryLines.h"
#include "ui/AboutForm.h"
#include "ui/InfoForm.h"
#include "ui/OptionForm.h"
#include "ui/ProgressForm.h"
#include "ui/Texts.h"

using namespace farrowdeck;
using namespace farrowdeck::test;

namespace {

// The window's own texts: its labels, boxes and buttons, as placed on it.
struct Shown {
    // Not owned; valid only as long as the window it was collected from.
    QWidget* widget;
    // A copy taken when the list was built, so it goes stale once the window changes state. It may
    // be empty.
    QString text;
    // The widget's whole area, not just the part its text covers, so two boxes can overlap even
    // where the letters do not touch.
    QRect box;  // in the window's coordinates
};

// Collects afresh on each call, in the window's present state. isVisibleTo() asks whether the
// child would show if the window did, so hidden labels are left out whether or not the window is
// on screen yet.
std::vector<Shown> textsOf(QWidget* window)
{
    std::vector<Shown> shown;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // findChildren() searches all levels and also returns child windows; the second test drops
        // those and their contents, whose positions do not belong to this window's layout.
        if (!child->isVisibleTo(window) || child->window() != window)
            continue;
        QString text;
        // Widgets that are neither labels nor buttons, such as line edits and lists, are passed
        // over.
        if (auto* label = qobject_cast<QLabel*>(child))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            text = button->text();
        else
            continue;
        // mapTo() adds up the offsets of nested parents: a label at (5, 5) in a panel at (10, 40)
        // is recorded at (15, 45), so boxes from different parents can be compared.
        shown.push_back({child, text, QRect(child->mapTo(window, QPoint(0, 0)), child->size())});
    }
    return shown;
}

// Why `shown` does not show its whole text, or an empty text.
QString clipping(const Shown& shown)
{
    QWidget* widget = shown.widget;
    // Taken from the widget's own font, so a bold or larger label is measured as it is drawn.
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Without text there is nothing to cut off, and a label with a picture is not showing
        // text. An empty label still takes part in the overlap check in faults().
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return {};
        const QRect room = label->contentsRect();
        // A wrapping label folds its text to the given width, so only the height can fall short:
        // if the folded text needs 45 px and the label has 40, it is reported.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            return needed > label->height() ? QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height())
                                            : QString();
        }
        // On a single line the text has to fit between the label's frame edges: 120 px of text in
        // 110 px of room is reported.
        const int needed = metrics.horizontalAdvance(label->text());
        if (needed > room.width())
            return QStringLiteral("needs %1 px, has %2").arg(needed).arg(room.width());
        // Allows the font's line height to exceed the label by 2 px: a 17 px font passes in a 15
        // px label but not in one of 14 px.
        if (metrics.height() > label->height() + 2)
            return QStringLiteral("is %1 px high, the text %2").arg(label->height()).arg(metrics.height());
        return {};
    }
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr || button->text().isEmpty())
        return {};
    // A check box or radio button: its indicator beside the text.
    const int needed = qobject_cast<QPushButton*>(button) != nullptr
                           ? metrics.horizontalAdvance(button->text()) + 4
                           : button->sizeHint().width();
    // Buttons are judged by width alone. A push button needs its text plus 4 px, so 60 px of text
    // is reported at a width of 63 and passes at 64; for the others the size hint already includes
    // the indicator.
    return needed > button->width() ? QStringLiteral("needs %1 px, has %2").arg(needed).arg(button->width())
                                    : QString();
}

// Every fault of one window's state, one line each.
QStringList faults(const QString& state, QWidget* window)
{
    // Three checks go into one list: clipped text, boxes leaving the window, and overlapping
    // pairs. An empty list means the state passed.
    QStringList found;
    const std::vector<Shown> shown = textsOf(window);
    for (const Shown& one : shown) {
        const QString clipped = clipping(one);
        if (!clipped.isEmpty())
            found << QStringLiteral("%1: %2 \"%3\" %4").arg(state, one.widget->objectName(), one.text, clipped);
        // The box may touch the edge: in a window 300 px wide, a box at x = 200 passes with a
        // width of 100 and is reported with 101.
        if (!QRect(QPoint(0, 0), window->size()).contains(one.box))
            found << QStringLiteral("%1: %2 reaches out of the window").arg(state, one.widget->objectName());
    }
    // Starting j after i compares each pair once and never a widget with itself. Boxes that merely
    // adjoin share no pixel and do not count.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i].box.intersects(shown[j].box))
                found << QStringLiteral("%1: %2 \"%3\" and %4 \"%5\" overlap")
                             .arg(state, shown[i].widget->objectName(), shown[i].text,
                                  shown[j].widget->objectName(), shown[j].text);
    return found;
}

}  // namespace

// QVERIFY2 leaves its slot at the first failure, so the slots that go through several states
// gather the faults in a list and check it last; one run then names the faults of all those
// states.
class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots. The expected lines are built with the C locale's
    // separators, so the windows must not pick up the machine's own.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void summaryShowsEveryLineWhole()
    {
        QStringList found;
        for (const SummaryState& state : summaryStates()) {
            TformInfo summary(nullptr);
            // Kept in a variable because it serves twice: as the window's input and, below, as the
            // list of texts that must be found on it.
            const forms::SummaryLines lines = forms::summaryLines(state.job, numberSeparators(QLocale::c()));
            summary.showSummary(lines);
            summary.show();
            found << faults(QLatin1String(state.name), &summary);
            // Every line's text is on show, a long one ended by "…" with
            // the whole of it in its tool tip.
            for (const forms::SummaryLine& line : lines.lines) {
                // faults() measures only what is there, so a line the window left out would go
                // unnoticed; this looks for each caption and value by its text.
                for (const std::string& part : {line.caption, line.value}) {
                    if (part.empty())
                        continue;
                    const QString text = fromNativePath(part);
                    bool onShow = false;
                    // A shortened text counts only if it ends in the ellipsis and the tool tip
                    // equals the whole text; either one alone is not enough.
                    for (const Shown& one : textsOf(&summary))
                        onShow = onShow || one.text == text || (one.widget->toolTip() == text && one.text.endsWith(u'…'));
                    if (!onShow)
                        found << QStringLiteral("%1: \"%2\" is not shown").arg(QLatin1String(state.name), text);
                }
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void summaryOfCryptOnlyHidesTheEmptyValue()
    {
        // Relies on the second state being the crypt-only one; the check below stops the test if
        // that order changes.
        SummaryState crypt = summaryStates()[1];
        QVERIFY(crypt.job.cryptOnly);
        TformInfo summary(nullptr);
        summary.showSummary(forms::summaryLines(crypt.job, numberSeparators(QLocale::c())));
        // Needed before the visibility checks: isVisible() is false for every child of a window
        // not yet shown, so they would pass without proving anything.
        summary.show();
        QCOMPARE(summary.splitLbl->text(), QStringLiteral("Do not split, crypt only"));
        QVERIFY(!summary.splitSzLbl->isVisible());
        QVERIFY(!summary.fileNumLbl->isVisible());
        QCOMPARE(summary.protectionNoteLbl->text(), QStringLiteral("(classic: readable from the set)"));
    }

    void optionWindowShowsEveryState()
    {
        QStringList found;
        for (const ContextMenuState entries : {ContextMenuState::InPlace, ContextMenuState::Partly,
                                               ContextMenuState::Absent, ContextMenuState::Unreadable,
                                               ContextMenuState::NoRegistrar}) {
            TformOption form(nullptr);
            form.showEntries(entries);
            form.show();
            // The state appears in a fault message as the enumerator's number.
            found << faults(QStringLiteral("option %1").arg(static_cast<int>(entries)), &form);
            // The same note is expected whatever the state of the entries, hence the check inside
            // the loop.
            QCOMPARE(form.classicNoteLbl->text(),
                     QStringLiteral("Classic scrambling hides the file from a casual look only: the password can be "
                                    "read from the set. Do not use a password you use elsewhere."));
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void aboutWindowShowsItsTextsWhole()
    {
        ScriptedShell shell;
        TformAbout about(nullptr, shell);
        about.show();
        const QStringList found = faults(QStringLiteral("about"), &about);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void progressWindowShowsALongOperation()
    {
        SplitJob job;
        ScriptedDialogs dialogs;
        TformProgress progress(nullptr, job, dialogs);
        progress.changeOperation("Writing ..\\Documents\\holiday photos of the whole summer.3");
        progress.show();
        const QStringList found = faults(QStringLiteral("progress"), &progress);
        // Stopped before the check, since a failing QVERIFY2 returns at once and would skip it.
        progress.Timer1->stop();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void mainWindowShowsEveryState()
    {
        ScriptedDialogs dialogs;
        ScriptedShell shell;
        TformMain window(dialogs, shell, {}, "/opt/farrowdeck/");
        activate(&window);
        // One window is carried through the states, so each builds on the one before: crypt only
        // is measured with the file named and the custom size box already clicked.
        QStringList found = faults(QStringLiteral("main, empty"), &window);
        window.fnEdit->setText("/home/user/Documents/holiday photos.tar");
        window.spzList->setCurrentRow(3);
        found << faults(QStringLiteral("main, file named"), &window);
        window.customChk->click();
        found << faults(QStringLiteral("main, custom size"), &window);
        window.dontSplitChk->click();
        found << faults(QStringLiteral("main, crypt only"), &window);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
