// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AppIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace parlivox::ui {

namespace {

QString builtIn(const QString& name) { return QStringLiteral(":/icons/") + name + QStringLiteral(".svg"); }

QIcon themedOrBuiltIn(const QString& name) {
    // The built-in file, not a pixmap: QIcon renders it sharp at every size asked for.
    return QIcon::fromTheme(name, QIcon(builtIn(name)));
}

}  // namespace

QIcon AppIcon::icon() { return themedOrBuiltIn(QString::fromLatin1(id)); }

QIcon AppIcon::trayIcon(const QColor& foreground) {
    // Named by the colour of the picture, as icon themes name monochrome variants.
    return themedOrBuiltIn(QString::fromLatin1(id) + (foreground.lightnessF() >= 0.5
                                                          ? QStringLiteral("-monochrome-light")
                                                          : QStringLiteral("-monochrome-dark")));
}

QImage AppIcon::render(const QString& name, int size) {
    QSvgRenderer svg(builtIn(name));
    if (!svg.isValid()) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

}  // namespace parlivox::ui
