/*
 * Supplies the colours, the font and the palette changes that the windows share, and builds their
 * headings. Controls are coloured through their palettes: backgroundRole picks the role for a kind
 * of control, and paintControl and controlColour both go through it, so the colour read back is
 * the one that was set. addHeading puts a line, a RoundedShape badge and a caption together,
 * relying on the order in which they are created.
 */
#include "ui/Look.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace farrowdeck::look {
namespace {

// A palette keeps separate colours for these three states; setting just one would let the colour
// change when the window loses focus or the control is disabled.
constexpr QPalette::ColorGroup AllGroups[] = {QPalette::Active, QPalette::Inactive,
                                              QPalette::Disabled};

// Which palette role carries a control's background.
QPalette::ColorRole backgroundRole(const QWidget* control)
{
    // A check box has no field of its own, so its background is the plain window colour.
    if (qobject_cast<const QCheckBox*>(control) != nullptr)
        return QPalette::Window;
    if (qobject_cast<const QComboBox*>(control) != nullptr)
        return QPalette::Button;
    // Line edits and other fields land here, and so does any kind of control not tested above.
    return QPalette::Base;
}

}  // namespace

QColor captionText()
{
    return QColor(255, 255, 255);
}

QColor inactiveCaptionText()
{
    return QColor(216, 228, 248);
}

// Reads the application's palette, so colours set on a single widget have no effect on the answer.
QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor windowColour()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor headingFill()
{
    return QColor(251, 200, 95);
}

// Takes the desktop's font family but fixes the size in pixels, because the windows place their
// controls in pixels too.
QFont windowFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group : AllGroups)
        palette.setColor(group, QPalette::Window, colour);
    widget->setPalette(palette);
    // Without this a child widget would not paint the new colour and its parent would show
    // through.
    widget->setAutoFillBackground(true);
}

void paintControl(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    const QPalette::ColorRole role = backgroundRole(control);
    for (const QPalette::ColorGroup group : AllGroups) {
        palette.setColor(group, role, colour);
        // The drop-down list's popup and a combo box drawn as a field both
        // read Base; keep them in step with the face.
        if (role == QPalette::Button)
            palette.setColor(group, QPalette::Base, colour);
    }
    control->setPalette(palette);
    // A check box does not fill its background by itself; the other controls paint theirs from the
    // role set above.
    if (role == QPalette::Window)
        control->setAutoFillBackground(true);
}

// Reading the active group is enough, since paintControl gives all three groups the same colour.
QColor controlColour(const QWidget* control)
{
    return control->palette().color(QPalette::Active, backgroundRole(control));
}

// Copies the active text and selection colours over the disabled ones; the background roles stay
// untouched. It copies the colours of the moment, so it has to be called again after a later
// change to them.
void keepTextColourWhenDisabled(QWidget* control)
{
    QPalette palette = control->palette();
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::Highlight,
          QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    }
    control->setPalette(palette);
}

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() != nullptr ? window->screen()
                                                        : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // The available area leaves out panels and task bars. Its origin matters on a second screen:
    // with x 1920, width 1920 and a window 202 wide, the left edge becomes 1920 + 859 = 2779.
    const QRect area = screen->availableGeometry();
    // Includes the window's frame once there is one; before the first showing this is just the
    // window's own size.
    const QSize size = window->frameGeometry().size();
    window->move(area.x() + (area.width() - size.width()) / 2,
                 area.y() + (area.height() - size.height()) / 2);
}

RoundedShape::RoundedShape(QWidget* parent) : QWidget(parent)
{
    // Lets clicks on the badge through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RoundedShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(headingFill());
    // The pen straddles the edge; half a pixel in keeps the outline whole.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
}

// Siblings created later lie on top, so line, badge and caption must be made in this order. The
// parent owns all three; the returned Heading only points to them.
Heading addHeading(QWidget* parent, const QString& caption, const HeadingPlace& place,
                   const QString& shapeName, const QString& labelName, const QString& bevelName)
{
    Heading heading;
    heading.bevel = new QFrame(parent);
    heading.bevel->setObjectName(bevelName);
    heading.bevel->setFrameShape(QFrame::HLine);
    heading.bevel->setFrameShadow(QFrame::Sunken);
    heading.bevel->setGeometry(place.bevel.x(), place.bevel.y(), place.bevelWidth, 2);

    // The badge covers the start of the line, and the caption sits on it.
    heading.shape = new RoundedShape(parent);
    heading.shape->setObjectName(shapeName);
    heading.shape->setGeometry(place.shape.x(), place.shape.y(), 65, 17);

    heading.label = new QLabel(caption, parent);
    heading.label->setObjectName(labelName);
    heading.label->setAttribute(Qt::WA_TranslucentBackground);
    heading.label->move(place.label);
    // There is no layout to size the label, and the width measured next is right only after this.
    heading.label->adjustSize();
    // A caption wider than the badge in this platform's font widens it.
    const int captionEnd = heading.label->x() + heading.label->width() + 2;
    // With the badge at x 8 and 65 wide, it ends at 73. A caption at x 16 that is 60 wide ends at
    // 78 with its margin of 2, so the badge grows to 70.
    if (captionEnd > heading.shape->x() + heading.shape->width())
        heading.shape->resize(captionEnd - heading.shape->x(), heading.shape->height());
    return heading;
}

}  // namespace farrowdeck::look
