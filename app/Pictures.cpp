#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace farrowdeck {

QPixmap openFolderPicture()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(128, 96, 0), 1);

    // The folder's back, with its tab.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 4.5);
    back.lineTo(12.5, 4.5);
    back.lineTo(12.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    painter.setPen(outline);
    painter.setBrush(QColor(230, 190, 40));
    painter.drawPath(back);

    // The open front, tilted forward.
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(4.5, 7.5);
    front.lineTo(15.0, 7.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    painter.setBrush(QColor(255, 224, 80));
    painter.drawPath(front);
    return picture;
}

namespace {

// The icon on a 16 x 16 grid; every size is drawn from these figures.
constexpr QRectF Sheet(2.5, 1.5, 11, 13);
constexpr qreal SheetCorner = 1.5;
constexpr QColor SheetColour(251, 200, 95);
constexpr QColor InkColour(90, 60, 0);
// The outline is half a grid unit, and never thinner than a pixel.
constexpr qreal OutlineWidth = 0.5;
constexpr QPointF CutFrom(1.0, 8.0);
constexpr QPointF CutTo(15.0, 8.0);
constexpr qreal CutWidth = 1.2;
// Dash and gap, in widths of the cut (as QPen counts them).
constexpr qreal CutDash = 1.5;
constexpr qreal CutGap = 1.0;

std::string number(qreal value)
{
    return QString::number(value, 'g', 6).toStdString();
}

}  // namespace

QImage applicationPicture(int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    painter.scale(unit, unit);
    painter.setPen(QPen(InkColour, std::max(OutlineWidth, 1.0 / unit)));
    painter.setBrush(SheetColour);
    painter.drawRoundedRect(Sheet, SheetCorner, SheetCorner);
    // The split: a dashed cut across the sheet.
    QPen cut(InkColour, CutWidth);
    cut.setCapStyle(Qt::FlatCap);  // dashes end where they end, as in the SVG
    cut.setDashPattern({CutDash, CutGap});
    painter.setPen(cut);
    painter.drawLine(CutFrom, CutTo);
    return picture;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(applicationPicture(size)));
    return icon;
}

std::string applicationPictureSvg()
{
    const auto colour = [](const QColor& c) { return c.name(QColor::HexRgb).toStdString(); };
    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n";
    svg += "  <rect x=\"" + number(Sheet.x()) + "\" y=\"" + number(Sheet.y()) + "\" width=\"" +
           number(Sheet.width()) + "\" height=\"" + number(Sheet.height()) + "\" rx=\"" + number(SheetCorner) +
           "\" fill=\"" + colour(SheetColour) + "\" stroke=\"" + colour(InkColour) + "\" stroke-width=\"" +
           number(OutlineWidth) + "\"/>\n";
    svg += "  <line x1=\"" + number(CutFrom.x()) + "\" y1=\"" + number(CutFrom.y()) + "\" x2=\"" +
           number(CutTo.x()) + "\" y2=\"" + number(CutTo.y()) + "\" stroke=\"" + colour(InkColour) +
           "\" stroke-width=\"" + number(CutWidth) + "\" stroke-dasharray=\"" + number(CutDash * CutWidth) +
           " " + number(CutGap * CutWidth) + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace farrowdeck
