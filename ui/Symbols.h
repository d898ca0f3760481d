// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace parlivox::ui {

/// The small images of the welcome window: the desktop's icon theme's where it
/// has them (freedesktop names), drawn here where it has not.
class Symbols {
public:
    enum class Symbol {
        arrowLeftArrowRight,
        textCursor,
        textLines,
        checkmarkCircleFill,
        xmarkCircleFill,
        infoCircleFill
    };

    /// The theme names that stand for the symbol, the best fit first.
    static QStringList themeNames(Symbol symbol);

    /// `size` pixels square. A monochrome (symbolic) theme icon and a drawn one take `color`; a
    /// full-colour theme icon keeps its own colours.
    static QPixmap pixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

private:
    static QPixmap drawn(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio);
};

}  // namespace parlivox::ui
