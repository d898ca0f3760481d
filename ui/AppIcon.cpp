#include "ui/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace parlivox::ui {

QImage AppIcon::render(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // The tile.
    const QRectF tile(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QLinearGradient blue(tile.topLeft(), tile.bottomLeft());
    blue.setColorAt(0, QColor(0x4c, 0x8d, 0xf6));
    blue.setColorAt(1, QColor(0x1f, 0x4f, 0xc4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // Two arrows, one each way: the word goes over to the other layout and back.
    QPen arrow(Qt::white, s * 0.055, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    const qreal head = s * 0.08;
    const qreal left = s * 0.27, right = s * 0.73, upper = s * 0.23, lower = s * 0.37;
    painter.drawLine(QPointF(left, upper), QPointF(right, upper));
    painter.drawLine(QPointF(right, upper), QPointF(right - head, upper - head));
    painter.drawLine(QPointF(right, upper), QPointF(right - head, upper + head));
    painter.drawLine(QPointF(left, lower), QPointF(right, lower));
    painter.drawLine(QPointF(left, lower), QPointF(left + head, lower - head));
    painter.drawLine(QPointF(left, lower), QPointF(left + head, lower + head));

    // The keyboard: a white body with three rows of keys and a space bar.
    const QRectF body(s * 0.17, s * 0.48, s * 0.66, s * 0.34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(body, s * 0.05, s * 0.05);
    painter.setBrush(QColor(0x1f, 0x4f, 0xc4));
    const qreal key = s * 0.062, gap = s * 0.026;
    const int columns = 7;
    const qreal rowWidth = columns * key + (columns - 1) * gap;
    const qreal startX = body.center().x() - rowWidth / 2;
    for (int row = 0; row < 3; ++row) {
        const qreal y = body.top() + s * 0.035 + row * (key + gap);
        const int keys = row == 2 ? 2 : columns;
        for (int column = 0; column < keys; ++column) {
            qreal x = startX + column * (key + gap);
            qreal width = key;
            if (row == 2 && column == 1) {
                // The space bar between two keys at the ends.
                x = startX + (key + gap);
                width = rowWidth - 2 * (key + gap);
            }
            painter.drawRoundedRect(QRectF(x, y, width, key), s * 0.012, s * 0.012);
        }
        if (row == 2) painter.drawRoundedRect(QRectF(startX + rowWidth - key, y, key, key), s * 0.012, s * 0.012);
    }
    return image;
}

QIcon AppIcon::icon() {
    QIcon drawn;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) drawn.addPixmap(QPixmap::fromImage(render(size)));
    return QIcon::fromTheme(QStringLiteral("parlivox"), drawn);
}

}  // namespace parlivox::ui
