// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TextStyle.h"

#include <QApplication>
#include <QFontDatabase>

namespace parlivox::ui {

QFont TextStyle::sized(QFont font, double numerator) {
    const QFont base = QApplication::font();
    const double factor = numerator / 13.0;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF() * factor);
    } else if (base.pixelSize() > 0) {
        font.setPixelSize(qRound(base.pixelSize() * factor));
    }
    return font;
}

QFont TextStyle::scaled(double numerator) { return sized(QApplication::font(), numerator); }

QFont TextStyle::body() { return QApplication::font(); }

QFont TextStyle::title() {
    QFont font = scaled(22);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont TextStyle::title3() { return scaled(15); }

QFont TextStyle::headline() {
    QFont font = body();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont TextStyle::subheadline() { return scaled(11); }

QFont TextStyle::caption() { return scaled(10); }

QFont TextStyle::monospacedBody() { return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), 13); }

QFont TextStyle::bodyMedium() {
    QFont font = body();
    font.setWeight(QFont::Medium);
    return font;
}

QColor TextStyle::secondary(const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor background = palette.color(QPalette::Window);
    return QColor::fromRgbF((text.redF() * 3 + background.redF() * 2) / 5,
                            (text.greenF() * 3 + background.greenF() * 2) / 5,
                            (text.blueF() * 3 + background.blueF() * 2) / 5);
}

QColor TextStyle::accent(const QPalette& palette) {
    const QColor highlight = palette.color(QPalette::Highlight);
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    return dark && highlight.lightnessF() < 0.5 ? highlight.lighter(170) : highlight;
}

void TextStyle::makeSecondary(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, secondary(palette));
    widget.setPalette(palette);
}

}  // namespace parlivox::ui
