#include "ui/AboutForm.h"

#include "forms/AboutTexts.h"
#include "ui/Look.h"
#include "ui/DesktopShell.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <cstddef>
#include <string_view>

namespace farrowdeck {
namespace {

namespace layout = forms::geometry::aboutForm;

QString utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Takes the colour as 0xRRGGBB: 0x5C83D0 splits into red 92, green 131 and blue 208.
QColor rgb(std::uint32_t colour)
{
    return QColor(static_cast<int>(colour >> 16 & 0xff), static_cast<int>(colour >> 8 & 0xff),
                  static_cast<int>(colour & 0xff));
}

// clHotLight, and the two link colours.
constexpr QColor HotLight(0, 102, 204);
const QColor LightBlue = rgb(forms::linkColour(true));  // #5C83D0
const QColor DarkBlue = rgb(forms::linkColour(false));  // #093B90

// Changes a copy of the label's palette and sets it back, so the label's other colours stay as
// they were.
void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The label sizes to its text: only the place's corner and height count.
QLabel* plainLabel(QWidget* parent, const char* name, const QString& text, const forms::geometry::Rect& place,
                   const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(place.left, place.top);
    label->setFixedHeight(place.height);
    setTextColour(label, colour);
    return label;
}

}  // namespace

QImage TformAbout::bannerPicture()
{
    QImage picture(169, 61, QImage::Format_RGB888);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 61);
    sky.setColorAt(0, QColor(22, 48, 92));
    sky.setColorAt(1, QColor(52, 96, 170));
    painter.fillRect(picture.rect(), sky);

    // A deck of three cards fanned out: one file, dealt into parts.
    const QColor cardColours[] = {QColor(251, 200, 95), QColor(245, 222, 160), QColor(255, 255, 255)};
    // The cards stand at x 24, 31 and 38, turned by -14, 0 and 14 degrees, each painted over the
    // one before. save and restore keep one card's shift and turn from adding to the next.
    for (int i = 0; i < 3; ++i) {
        painter.save();
        painter.translate(24 + i * 7, 31);
        painter.rotate(-14 + i * 14);
        painter.setPen(QPen(QColor(20, 30, 50), 1));
        painter.setBrush(cardColours[i]);
        painter.drawRoundedRect(QRectF(-10, -16, 20, 30), 3, 3);
        painter.restore();
    }
    // The last card carries a small padlock.
    painter.setPen(QPen(QColor(9, 59, 144), 1.6));
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse. Its
    // ends lie at y 26, where the body drawn below begins.
    painter.drawArc(QRectF(34.5, 22, 7, 8), 0, 180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(9, 59, 144));
    painter.drawRect(QRectF(33.5, 26, 9, 7));

    // The name in the largest size that fits beside the cards.
    const QRect titleBox(60, 12, 104, 22);
    QFont title;
    title.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    title.setBold(true);
    // Tries 18 down to 10 pixels and stops at the first size that fits the 104 pixels of the box.
    // If none fits, the font is left at 10.
    for (int size = 18; size > 9; --size) {
        title.setPixelSize(size);
        if (QFontMetrics(title).horizontalAdvance(QStringLiteral("Farrowdeck")) <= titleBox.width())
            break;
    }
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Farrowdeck"));

    QFont subtitle = title;
    subtitle.setPixelSize(9);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.setPen(QColor(251, 200, 95));
    painter.drawText(QRect(61, 34, 106, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("pack \u00b7 split \u00b7 rebuild"));
    return picture;
}

TformAbout::TformAbout(QWidget* owner, Shell& shell) : QDialog(owner), m_shell(shell)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr(forms::AboutCaption));
    setFont(look::windowFont());
    look::setBackground(this, Qt::white);
    setFixedSize(look::size(layout::client));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(look::place(layout::Image1));
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap::fromImage(bannerPicture()));

    Label1 = plainLabel(this, "Label1", tr(forms::AuthorCaption), layout::Label1, HotLight);
    progammerLbl = plainLabel(this, "progammerLbl", QString(), layout::progammerLbl, LightBlue);
    Label3 = plainLabel(this, "Label3", tr(forms::EmailCaption), layout::Label3, HotLight);

    emailLbl = plainLabel(this, "emailLbl", QString(), layout::emailLbl, DarkBlue);

    noticeBar = new QLabel(this);
    noticeBar->setObjectName(QStringLiteral("noticeBar"));
    noticeBar->setGeometry(look::place(layout::noticeBar));
    noticeBar->setAlignment(Qt::AlignCenter);
    noticeBar->setAutoFillBackground(true);
    QPalette noticePalette = noticeBar->palette();
    noticePalette.setColor(QPalette::Window, Qt::black);
    noticePalette.setColor(QPalette::WindowText, Qt::white);
    noticeBar->setPalette(noticePalette);
    QFont noticeFont;
    noticeFont.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("DejaVu Sans")});
    noticeFont.setPixelSize(8);
    noticeFont.setBold(true);
    noticeBar->setFont(noticeFont);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(look::place(layout::Bevel1));

    Label5 = plainLabel(this, "Label5", tr(forms::WebsiteCaption), layout::Label5, HotLight);
    websiteLbl = plainLabel(this, "websiteLbl", QString(), layout::websiteLbl, DarkBlue);

    for (QLabel* label : {Label1, Label3, Label5})
        label->adjustSize();
    for (QLabel* link : {emailLbl, websiteLbl}) {
        QFont linkFont = link->font();
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    look::centreOnScreen(this);
}

void TformAbout::FormShow()
{
    // Unscrambled afresh for every showing, so the clear texts live only
    // while the window can show them.
    const forms::AboutTexts texts = forms::aboutTexts();
    progammerLbl->setText(utf8(texts.author));
    websiteLbl->setText(utf8(texts.website));
    emailLbl->setText(utf8(texts.email));
    noticeBar->setText(utf8(texts.notice));
    // The labels' rectangles decide what a click hits, so they must follow the new texts; a link
    // left at its old width would react in the wrong area.
    for (QLabel* label : {progammerLbl, websiteLbl, emailLbl})
        label->adjustSize();
}

// Reached when press and release both land on emailLbl.
void TformAbout::Label2Click()
{
    openLink(forms::AboutTarget::Email);
}

// Reached when press and release both land on websiteLbl.
void TformAbout::Label4Click()
{
    openLink(forms::AboutTarget::Website);
}

// Both addresses are passed whichever link was clicked; target picks between them. An answer other
// than OpenLink opens nothing.
void TformAbout::openLink(forms::AboutTarget target)
{
    // The links open exactly what their labels show now.
    const forms::AboutAction action =
        forms::aboutClick(target, websiteLbl->text().toStdString(), emailLbl->text().toStdString());
    if (action.click == forms::AboutClick::OpenLink)
        m_shell.openUrl(this, QUrl(utf8(action.address)));
}

void TformAbout::Label1MouseEnter(QLabel* sender)
{
    setTextColour(sender, LightBlue);
}

// DarkBlue is also the colour the constructor gives both links, so leaving one restores its
// resting look.
void TformAbout::Label1MouseLeave(QLabel* sender)
{
    setTextColour(sender, DarkBlue);
}

void TformAbout::FormClick()
{
    close();
}

void TformAbout::Image1Click()
{
    close();
}

// Spontaneous show events are not filtered out, so the texts are also set again when the window
// system brings the window back.
void TformAbout::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

QWidget* TformAbout::clickTarget(const QPoint& position) const
{
    return childAt(position);
}

// Labels leave mouse presses to their parent, so every click inside the
// window arrives here; what lies under the pointer decides what it does.
// As with any click, press and release must be on the same thing.
void TformAbout::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // m_pressed is needed beside m_pressTarget because a null target is a real answer, the
    // background, and cannot also mean that no press happened.
    m_pressed = true;
    m_pressTarget = clickTarget(event->position().toPoint());
    event->accept();
}

void TformAbout::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the click is acted on, so one press leads to at most one click.
    m_pressed = false;
    event->accept();
    QWidget* target = clickTarget(event->position().toPoint());
    if (target != m_pressTarget)
        return;
    // The background and the banner close the window and the two links open. A click on another
    // control, such as the notice bar or a caption, does nothing.
    if (target == nullptr)
        FormClick();
    else if (target == Image1)
        Image1Click();
    else if (target == emailLbl)
        Label2Click();
    else if (target == websiteLbl)
        Label4Click();
}

// Recolours the link and then passes the event on to the base class, so the label still handles it
// as usual.
bool TformAbout::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && (link == emailLbl || link == websiteLbl)) {
        if (event->type() == QEvent::Enter)
            Label1MouseEnter(link);
        else if (event->type() == QEvent::Leave)
            Label1MouseLeave(link);
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace farrowdeck
