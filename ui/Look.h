#pragma once
// The look that the program's windows share: their colours, their font and
// the section heading (an amber rounded badge with a caption, and a sunken
// line running to its right).

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "forms/FormGeometry.h"

class QFrame;
class QLabel;

namespace farrowdeck::look {

// The classic desktop values of the two title-bar text colours, which this
// platform does not have: the main window's background and the background
// of the other windows and of enabled inputs.
QColor captionText();
QColor inactiveCaptionText();
// From the platform's palette.
QColor buttonFace();
QColor windowColour();
// The heading badge's fill, RGB 251, 200, 95.
QColor headingFill();

// The platform's sans-serif font at 11 pixels (8 point at 96 dots per inch),
// the size every control and position of the windows was laid out for.
QFont windowFont();

// Fills the window (or any container) with `colour`.
void setBackground(QWidget* widget, const QColor& colour);

// Gives an input control its background colour: the field of an edit box or
// list, the face of a drop-down list, the area behind a check box. The
// colour is the same whether the control is enabled or not, so a state shows
// only through the colour that the window's handlers choose.
void paintControl(QWidget* control, const QColor& colour);
// The colour paintControl() set, or the one the control inherited.
QColor controlColour(const QWidget* control);

// A disabled list or drop-down list keeps its text in the normal colour.
void keepTextColourWhenDisabled(QWidget* control);

// Centres a top-level window on its screen.
void centreOnScreen(QWidget* window);

// The 65 x 17 rounded badge behind a heading's caption (wider when the
// caption needs it).
class RoundedShape : public QWidget {
public:
    explicit RoundedShape(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct Heading {
    RoundedShape* shape = nullptr;
    QLabel* label = nullptr;
    QFrame* bevel = nullptr;
};

struct HeadingPlace {
    QPoint shape;
    QPoint label;
    QPoint bevel;
    int bevelWidth = 0;
};

// The places of forms/FormGeometry.h in Qt's terms.
inline QRect place(const forms::geometry::Rect& rect)
{
    return {rect.left, rect.top, rect.width, rect.height};
}
inline QPoint place(const forms::geometry::Point& point)
{
    return {point.x, point.y};
}
inline QSize size(const forms::geometry::Size& size)
{
    return {size.width, size.height};
}
inline HeadingPlace headingPlace(const forms::geometry::Heading& heading)
{
    return {place(heading.shape), place(heading.label), place(heading.bevel), heading.bevelWidth};
}

// Builds a heading at the given places. The objects take the names given
// (the designer's "Shape1", "Label1", "Bevel1" ...), so tests and style
// sheets can find them.
Heading addHeading(QWidget* parent, const QString& caption, const HeadingPlace& place,
                   const QString& shapeName, const QString& labelName, const QString& bevelName);

}  // namespace farrowdeck::look
