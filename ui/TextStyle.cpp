#include "ui/TextStyle.h"

#include <QApplication>
#include <QFontDatabase>

namespace parlivox::ui {

QFont TextStyle::scaled(double numerator) {
    QFont font = QApplication::font();
    const double factor = numerator / 13.0;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    return font;
}

QFont TextStyle::body() { return QApplication::font(); }

QFont TextStyle::title(bool semibold) {
    QFont font = scaled(22);
    if (semibold) font.setWeight(QFont::DemiBold);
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

QFont TextStyle::monospacedBody() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont base = body();
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF());
    } else if (base.pixelSize() > 0) {
        font.setPixelSize(base.pixelSize());
    }
    return font;
}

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

}  // namespace parlivox::ui
