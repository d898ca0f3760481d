// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace parlivox::ui {

/// Parlivox's own icons, drawn once as SVG (data/icons) and built into the program: the
/// application's (two Shift arrows over a line of text, on a blue tile) and the tray's, the same
/// picture in one colour, dark for light panels and light for dark ones. An icon theme may give
/// its own under the same names.
class AppIcon {
public:
    /// The desktop entry's and the metainfo's ID, which the icons are named after.
    static constexpr const char* id = PARLIVOX_APP_ID;

    static QIcon icon();
    /// For a panel whose monochrome icons are drawn in `foreground`.
    static QIcon trayIcon(const QColor& foreground);

    /// The built-in SVG of an icon name, `size` pixels square; null when there is no such icon.
    static QImage render(const QString& name, int size);
};

}  // namespace parlivox::ui
