#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace parlivox::ui {

/// The small images of the status item and the welcome window: the desktop's icon theme's where it
/// has them (freedesktop names), drawn here where it has not.
class Symbols {
public:
    enum class Symbol { keyboard, arrowLeftArrowRight, textCursor, checkmarkCircleFill, xmarkCircleFill };

    /// The theme names that stand for the symbol, the best fit first.
    static QStringList themeNames(Symbol symbol);
    /// The theme's icon for the symbol; null when the theme has none.
    static QIcon themeIcon(Symbol symbol);

    /// `size` pixels square. A monochrome (symbolic) theme icon and a drawn one take `color`; a
    /// full-colour theme icon keeps its own colours.
    static QPixmap pixmap(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);
    /// The status item's image: the theme's keyboard, or "⌨" drawn in `color`.
    static QIcon statusItemIcon(const QColor& color);

private:
    static QPixmap drawn(Symbol symbol, int size, const QColor& color, qreal devicePixelRatio);
};

}  // namespace parlivox::ui
