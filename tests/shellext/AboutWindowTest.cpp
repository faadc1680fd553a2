// The About window, the shell requests and the links, offscreen.

#include "WindowTesting.h"

#include "ScriptedShell.h"
#include "ui/AboutForm.h"
#include "ui/DesktopShell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <QtTest>

using namespace farrowdeck;

namespace {

// The expected texts are written out here instead of being read from the window, so a wrong text
// in the window cannot agree with itself. They also serve as the search keys in
// textsAreStoredOnlyScrambled().
const QString Author = QStringLiteral("The Farrowdeck developers");
const QString Website = QStringLiteral("https://quorvane.example/");
const QString Email = QStringLiteral("farrowdeck@quorvane.example");
// The About window names the version the project sets.
const QString Notice = QStringLiteral("Version " FD_PROJECT_VERSION " - free to use and share");

// LightBlue has two uses: the fixed colour of progammerLbl, and the colour of a link while the
// pointer is on it. A link at rest is DarkBlue, and the three captions are HotLight.
const QColor LightBlue(92, 131, 208);  // #5C83D0
const QColor DarkBlue(9, 59, 144);     // #093B90
const QColor HotLight(0, 102, 204);

// Stands in for the desktop's handlers of some schemes while it lives, and
// keeps what QDesktopServices hands them.
class DesktopHandlers : public QObject {
    Q_OBJECT
public:
    // Qt finds the handler by the name "handle" at run time, so renaming that slot without
    // changing the string still compiles and then hands over nothing.
    explicit DesktopHandlers(const QStringList& schemes) : m_schemes(schemes)
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "handle");
    }
    // URL handlers are registered for the whole process, not for one test. Giving them back here
    // lets each data row start with its own handler and an empty list.
    ~DesktopHandlers() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Kept in the order of arrival and without dropping duplicates, so comparing it with a
    // one-element list catches a request made twice as well as one not made.
    QList<QUrl> handed;

public slots:
    void handle(const QUrl& url) { handed.append(url); }

private:
    QStringList m_schemes;
};

// Reads the label's palette, not its pixels, so a colour change counts as soon as it is set,
// without waiting for a repaint.
QColor textColour(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot named like another plus "_data" is
// not a test: it fills the table of rows, and the slot without the suffix then runs once per row.
// The pairing is by name alone, so the two must be renamed together. There are no members, so
// nothing carries over from one slot to the next.
class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layoutAsDesigned();
    void textsAreSetOnEveryShow();
    void textsAreStoredOnlyScrambled();
    void linksLightUpUnderThePointer();
    void clicks_data();
    void clicks();
    void closingOnlyHidesTheModalWindow();
    void quickStartPageIsUnderTheApplicationFolder_data();
    void quickStartPageIsUnderTheApplicationFolder();
    void desktopShellHandsAddressesToTheDesktop_data();
    void desktopShellHandsAddressesToTheDesktop();
    void picture();
};

// Checks the window as constructed, before any show(). That is why three labels are expected to be
// empty here: their texts come with the showing, which textsAreSetOnEveryShow() covers.
void AboutWindowTest::layoutAsDesigned()
{
    QWidget owner;
    test::ScriptedShell shell;
    TformAbout about(&owner, shell);
    QCOMPARE(about.parentWidget(), &owner);
    // A widget with a parent is normally embedded in it. The Tool type makes this one a window of
    // its own while the owner still owns it.
    QVERIFY(about.isWindow());
    QVERIFY(about.isHidden());
    QCOMPARE(about.size(), QSize(202, 237));
    QCOMPARE(about.windowTitle(), QStringLiteral("About Me"));
    // The mask strips the hint bits such as the close button, so the window type can be compared
    // exactly. The hint is then tested on its own.
    QCOMPARE(about.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::white));

    QCOMPARE(about.Image1->geometry(), QRect(16, 8, 169, 49));
    QVERIFY(about.Image1->hasScaledContents());
    // The label is 49 pixels high but its pixmap keeps the full 61, so the scaled contents squeeze
    // the picture to about four fifths of its height. Without scaling the label could not show all
    // of it.
    QCOMPARE(about.Image1->pixmap().size(), QSize(169, 61));
    QCOMPARE(TformAbout::bannerPicture().size(), QSize(169, 61));
    QCOMPARE(TformAbout::bannerPicture().depth() >= 24, true);

    const struct {
        QLabel* label;
        QPoint place;
        QString caption;  // empty: set when shown
        QColor colour;
    } labels[] = {
        {about.Label1, {8, 65}, QStringLiteral("Author"), HotLight},
        {about.progammerLbl, {24, 80}, {}, LightBlue},
        {about.Label3, {8, 128}, QStringLiteral("Email"), HotLight},
        {about.emailLbl, {24, 144}, {}, DarkBlue},
        {about.Label5, {8, 96}, QStringLiteral("Website"), HotLight},
        {about.websiteLbl, {24, 112}, {}, DarkBlue},
    };
    for (const auto& row : labels) {
        QCOMPARE(row.label->pos(), row.place);
        QCOMPARE(row.label->text(), row.caption);
        QCOMPARE(textColour(row.label), row.colour);
    }
    for (const QLabel* link : {about.emailLbl, about.websiteLbl}) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(!about.progammerLbl->font().underline());

    QCOMPARE(about.Bevel1->geometry(), QRect(16, 168, 161, 2));
    // The bar fills the bottom edge: 237 - 17 puts its top at y = 220, and it is as wide as the
    // window.
    QCOMPARE(about.noticeBar->geometry(), QRect(0, 237 - 17, 202, 17));
    QVERIFY(about.noticeBar->autoFillBackground());
    QCOMPARE(about.noticeBar->palette().color(QPalette::Window), QColor(Qt::black));
    QCOMPARE(about.noticeBar->palette().color(QPalette::WindowText), QColor(Qt::white));
    QVERIFY(about.noticeBar->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(about.noticeBar->font().bold());
    // The size is in pixels, not points, so the text keeps its height in the fixed 17-pixel bar
    // whatever the screen's resolution.
    QCOMPARE(about.noticeBar->font().pixelSize(), 8);
}

// Shows the same window twice and overwrites the texts in between. Setting them once, in the
// constructor or at the first showing, would pass the first round and fail the second.
void AboutWindowTest::textsAreSetOnEveryShow()
{
    QWidget owner;
    test::ScriptedShell shell;
    TformAbout about(&owner, shell);
    // A QPointer turns null when its object is destroyed, so it tells a window that close() merely
    // hid from one that close() deleted.
    QPointer<TformAbout> same(&about);
    for (int showing = 1; showing <= 2; ++showing) {
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.progammerLbl->text(), Author);
        QCOMPARE(about.websiteLbl->text(), Website);
        QCOMPARE(about.emailLbl->text(), Email);
        QCOMPARE(about.noticeBar->text(), Notice);
        for (QLabel* label : {about.progammerLbl, about.websiteLbl, about.emailLbl}) {
            QVERIFY2(label->width() >= label->sizeHint().width(), "the label sizes itself to its text");
            // right() is x + width - 1. A label starting at x = 24 in the 202-pixel window may
            // therefore be at most 178 pixels wide: 24 + 178 - 1 = 201.
            QVERIFY2(label->geometry().right() < about.width(), qPrintable(label->text() + " is cut off"));
        }
        // Spoil them: the next showing must set them again.
        for (QLabel* label : {about.progammerLbl, about.websiteLbl, about.emailLbl, about.noticeBar})
            label->setText(QStringLiteral("spoilt"));
        about.close();
        QVERIFY(same);
        QVERIFY(about.isHidden());
    }
}

// Searches the raw bytes of the built library file for the texts the window shows. It needs
// FD_UI_LIBRARY to be the path of a readable file, and fails with that path otherwise.
void AboutWindowTest::textsAreStoredOnlyScrambled()
{
    QFile library(QStringLiteral(FD_UI_LIBRARY));
    QVERIFY2(library.open(QIODevice::ReadOnly), FD_UI_LIBRARY);
    const QByteArray bytes = library.readAll();
    // Without this check the searches below would also pass on an empty or unrelated file, since
    // they succeed when nothing is found.
    QVERIFY(bytes.contains("TformAbout"));  // the right library, with its symbols
    for (const QString& text : {Author, Website, Email, Notice}) {
        QVERIFY2(!bytes.contains(text.toUtf8()), qPrintable(text));
        // Nor as the separate pieces that a compiler may keep.
        QVERIFY2(!bytes.contains(text.left(12).toUtf8()), qPrintable(text));
    }
}

void AboutWindowTest::linksLightUpUnderThePointer()
{
    QWidget owner;
    test::ScriptedShell shell;
    TformAbout about(&owner, shell);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The point lies below Bevel1, which ends at y = 169, and above the notice bar, which starts
    // at y = 220. If the layout moves, this point and its copies in the click tests must move with
    // it.
    const QPoint away(190, 195);  // plain background
    // Starting outside the links makes the first move onto one a real entry, wherever the pointer
    // was before.
    QTest::mouseMove(&about, away);

    for (QLabel* link : {about.emailLbl, about.websiteLbl}) {
        QLabel* other = link == about.emailLbl ? about.websiteLbl : about.emailLbl;
        QTest::mouseMove(link, QPoint(4, link->height() / 2));
        // Entering and leaving are reported through the event loop, so the colour is polled until
        // it changes. The other link is then compared at once: by that time a wrong change would
        // have happened too.
        QTRY_COMPARE(textColour(link), LightBlue);
        QCOMPARE(textColour(other), DarkBlue);
        QTest::mouseMove(&about, away);
        QTRY_COMPARE(textColour(link), DarkBlue);
        QCOMPARE(textColour(other), DarkBlue);
    }
    // The author's name is no link: it keeps its colour.
    QTest::mouseMove(about.progammerLbl, QPoint(4, 6));
    QTest::mouseMove(&about, away);
    QCOMPARE(textColour(about.progammerLbl), LightBlue);
    // Pointing at a link opens nothing.
    FD_VERIFY_SCRIPT(shell);
}

// Only the picture and the bare background close the window. The captions, the author's name and
// the notice bar do nothing, and the two links make a request but leave the window open.
void AboutWindowTest::clicks_data()
{
    QTest::addColumn<QString>("target");  // a control's name, or "background"
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("opens");   // empty: no shell request
    QTest::newRow("picture") << "Image1" << true << "";
    QTest::newRow("background") << "background" << true << "";
    QTest::newRow("Author label") << "Label1" << false << "";
    QTest::newRow("author's name") << "progammerLbl" << false << "";
    QTest::newRow("Email label") << "Label3" << false << "";
    QTest::newRow("Website label") << "Label5" << false << "";
    QTest::newRow("notice bar") << "noticeBar" << false << "";
    // The outer QString matters if string concatenation is set to build lazily: the sum would then
    // have a builder type, which does not match the column's QString.
    QTest::newRow("mail link") << "emailLbl" << false << QString(QStringLiteral("mailto:") + Email);
    QTest::newRow("web link") << "websiteLbl" << false << Website;
}

void AboutWindowTest::clicks()
{
    QFETCH(QString, target);
    QFETCH(bool, closes);
    QFETCH(QString, opens);
    QWidget owner;
    test::ScriptedShell shell;
    TformAbout about(&owner, shell);
    // The expected request has to be scripted before the click. Passing the window along makes the
    // script check who asked as well as which address was asked for.
    if (!opens.isEmpty())
        shell.opening(&about, QUrl(opens));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    if (target == QLatin1String("background")) {
        const QPoint spot(190, 195);
        // Makes sure that the spot really is bare. If a control were laid over it, the row would
        // otherwise test that control's click under the name of the background.
        QCOMPARE(about.childAt(spot), nullptr);
        QTest::mouseClick(&about, Qt::LeftButton, {}, spot);
    } else {
        // The lookup goes by object name, so the table's targets must match the names set in the
        // window. A target that matches nothing stops at the check below instead of clicking on
        // null.
        auto* control = about.findChild<QWidget*>(target);
        QVERIFY(control);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    }

    QCOMPARE(about.isVisible(), !closes);
    // Exactly the one request, or none, and from the About window.
    FD_VERIFY_SCRIPT(shell);
}

// Runs one window through three modal showings, each ended in another way: a click on the picture,
// a close of the native window, and a click on the background. The window must survive each of
// them and be ready for the next.
void AboutWindowTest::closingOnlyHidesTheModalWindow()
{
    QWidget owner;
    test::ScriptedShell shell;
    // Created on the heap and owned by the parent, so a close that deleted the window would show
    // up as a null pointer instead of a second destruction at the end of the scope.
    auto* about = new TformAbout(&owner, shell);
    QPointer<TformAbout> alive(about);
    const std::function<void(TformAbout&)> closers[] = {
        [](TformAbout& shown) { QTest::mouseClick(shown.Image1, Qt::LeftButton); },
        [](TformAbout& shown) { shown.windowHandle()->close(); },
        [](TformAbout& shown) { QTest::mouseClick(&shown, Qt::LeftButton, {}, QPoint(190, 195)); },
    };
    for (const auto& closer : closers) {
        // exec() does not return until the window is closed, so the closer has to run from inside
        // its event loop. The result is checked too, so a round whose closer never got its window
        // does not pass unnoticed.
        QVERIFY(test::whileModal<TformAbout>([&] { about->exec(); }, closer));
        QVERIFY(alive);
        QVERIFY(about->isHidden());
        QCOMPARE(about->emailLbl->text(), Email);
    }
    // Three showings must leave a single window under the owner, so none of them made a further
    // copy.
    QCOMPARE(owner.findChildren<TformAbout*>().size(), 1);
    FD_VERIFY_SCRIPT(shell);
}

void AboutWindowTest::quickStartPageIsUnderTheApplicationFolder_data()
{
    QTest::addColumn<QString>("appFolder");
    QTest::addColumn<QString>("page");
    QTest::newRow("plain") << "/opt/farrowdeck/" << "file:///opt/farrowdeck/help/Farrowdeck.htm";
    QTest::newRow("spaces") << "/home/ann/My Apps/" << "file:///home/ann/My%20Apps/help/Farrowdeck.htm";
    // Left as they are, "#" would begin a fragment and "%" an escape, and the address would name
    // another file. Encoded they become %23 and %25.
    QTest::newRow("hash and percent") << "/tmp/a#b%c/" << "file:///tmp/a%23b%25c/help/Farrowdeck.htm";
}

void AboutWindowTest::quickStartPageIsUnderTheApplicationFolder()
{
    QFETCH(QString, appFolder);
    QFETCH(QString, page);
    const QUrl url = quickStartPage(appFolder);
    // Full encoding is asked for because the default form shows some characters decoded, a space
    // for one, and would hide whether they are escaped.
    QCOMPARE(url.toString(QUrl::FullyEncoded), page);
    // The way back must give the plain path again. The sum also shows what quickStartPage()
    // expects: a folder that already ends in a slash.
    QCOMPARE(url.toLocalFile(), appFolder + QStringLiteral("help/Farrowdeck.htm"));
}

void AboutWindowTest::desktopShellHandsAddressesToTheDesktop_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("web link") << QUrl(Website);
    QTest::newRow("mail link") << QUrl(QStringLiteral("mailto:") + Email);
    QTest::newRow("products page with a query")
        << QUrl(QStringLiteral("https://quorvane.example/product.php?from=farrowdeck&v=1"));
    QTest::newRow("quick-start page, spaces and #")
        << quickStartPage(QStringLiteral("/home/ann/My Apps #2/"));
}

void AboutWindowTest::desktopShellHandsAddressesToTheDesktop()
{
    QFETCH(QUrl, url);
    // The desktop's handlers are stood in for, so no browser starts.
    DesktopHandlers desktop({QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("file")});
    QWidget owner;
    // This is the one test that uses the real DesktopShell instead of the scripted one.
    DesktopShell shell;
    shell.openUrl(&owner, url);
    // No event loop runs between the call and this comparison, so the address must have arrived by
    // the time openUrl() returns, once and unchanged.
    QCOMPARE(desktop.handed, QList<QUrl>{url});
}

// Writes pictures of the window and of the banner for people to look at. It checks that they could
// be saved, not what they show. The folder must already exist, since saving a pixmap does not
// create it.
void AboutWindowTest::picture()
{
    QWidget owner;
    test::ScriptedShell shell;
    TformAbout about(&owner, shell);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(test::savePicture(&about, QStringLiteral("AboutForm.png")));
    QVERIFY(TformAbout::bannerPicture().save(QStringLiteral(FD_SCREENS_DIR "/AboutBanner.png")));
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT classes are defined in this source file, not in a header.
QTEST_MAIN(AboutWindowTest)
#include "AboutWindowTest.moc"
