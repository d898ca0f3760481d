// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace parlivox::ui {

namespace {

QPixmap tinted(const QPixmap& source, const QColor& color) {
    QPixmap result = source;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

}  // namespace

QStringList Symbols::themeNames(Symbol symbol) {
    switch (symbol) {
        case Symbol::arrowLeftArrowRight:
            return {"object-flip-horizontal-symbolic", "object-flip-horizontal"};
        case Symbol::textCursor:
            return {"insert-text-symbolic", "insert-text"};
        case Symbol::textLines:
            return {"format-justify-left-symbolic", "format-justify-left"};
        case Symbol::checkmarkCircleFill:
            return {"emblem-ok-symbolic", "emblem-default", "dialog-ok"};
        case Symbol::xmarkCircleFill:
            return {"dialog-error-symbolic", "dialog-error", "process-stop"};
        case Symbol::infoCircleFill:
            return {"dialog-information-symbolic", "dialog-information"};
    }
    return {};
}

QPixmap Symbols::pixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio) {
    for (const auto& name : themeNames(symbol)) {
        if (!QIcon::hasThemeIcon(name)) continue;
        QPixmap image = QIcon::fromTheme(name).pixmap(QSize(size, size), devicePixelRatio);
        if (image.isNull()) continue;
        return name.endsWith(QLatin1String("-symbolic")) ? tinted(image, color) : image;
    }
    return drawn(symbol, size, color, devicePixelRatio);
}

QPixmap Symbols::drawn(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio) {
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(color, s / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (symbol) {
        case Symbol::arrowLeftArrowRight: {
            // A left arrow above a right arrow.
            painter.setPen(pen);
            const qreal head = s * 0.18;
            const qreal top = s * 0.32, bottom = s * 0.68, left = s * 0.14, right = s * 0.86;
            painter.drawLine(QPointF(left, top), QPointF(right, top));
            painter.drawLine(QPointF(left, top), QPointF(left + head, top - head));
            painter.drawLine(QPointF(left, top), QPointF(left + head, top + head));
            painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
            painter.drawLine(QPointF(right, bottom), QPointF(right - head, bottom - head));
            painter.drawLine(QPointF(right, bottom), QPointF(right - head, bottom + head));
            break;
        }
        case Symbol::textCursor: {
            // An I-beam.
            painter.setPen(pen);
            const qreal middle = s / 2, top = s * 0.14, bottom = s * 0.86, serif = s * 0.16;
            painter.drawLine(QPointF(middle, top), QPointF(middle, bottom));
            painter.drawLine(QPointF(middle - serif, top), QPointF(middle + serif, top));
            painter.drawLine(QPointF(middle - serif, bottom), QPointF(middle + serif, bottom));
            break;
        }
        case Symbol::textLines: {
            // Three lines of text, the last one short.
            painter.setPen(pen);
            const qreal left = s * 0.14;
            painter.drawLine(QPointF(left, s * 0.28), QPointF(s * 0.86, s * 0.28));
            painter.drawLine(QPointF(left, s * 0.5), QPointF(s * 0.86, s * 0.5));
            painter.drawLine(QPointF(left, s * 0.72), QPointF(s * 0.56, s * 0.72));
            break;
        }
        case Symbol::checkmarkCircleFill:
        case Symbol::xmarkCircleFill:
        case Symbol::infoCircleFill: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
            QPen mark(Qt::white, s / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(mark);
            painter.setBrush(Qt::NoBrush);
            if (symbol == Symbol::checkmarkCircleFill) {
                QPainterPath check;
                check.moveTo(s * 0.29, s * 0.52);
                check.lineTo(s * 0.44, s * 0.67);
                check.lineTo(s * 0.71, s * 0.36);
                painter.drawPath(check);
            } else if (symbol == Symbol::xmarkCircleFill) {
                painter.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
                painter.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
            } else {
                painter.drawPoint(QPointF(s * 0.5, s * 0.3));
                painter.drawLine(QPointF(s * 0.5, s * 0.46), QPointF(s * 0.5, s * 0.72));
            }
            break;
        }
    }
    return image;
}

}  // namespace parlivox::ui
