#include "app/Pictures.h"

#include <QPainter>
#include <QPainterPath>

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

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        painter.scale(unit, unit);
        painter.setPen(QPen(QColor(90, 60, 0), 1.0 / unit * 1.0));
        painter.setBrush(QColor(251, 200, 95));
        painter.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
        // The split: a dashed cut across the sheet.
        QPen cut(QColor(90, 60, 0), 1.2);
        cut.setDashPattern({1.5, 1.0});
        painter.setPen(cut);
        painter.drawLine(QPointF(1.0, 8.0), QPointF(15.0, 8.0));
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace farrowdeck
