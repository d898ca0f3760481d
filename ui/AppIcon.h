#pragma once

#include <QIcon>
#include <QImage>

namespace parlivox::ui {

/// Parlivox's own icon: a keyboard under two arrows on a blue tile. Drawn here, so the installed
/// icon files and the windows show the same picture.
class AppIcon {
public:
    /// `size` pixels square, transparent around the tile.
    static QImage render(int size);
    /// The theme's "parlivox" icon when installed, else the drawn one.
    static QIcon icon();
};

}  // namespace parlivox::ui
