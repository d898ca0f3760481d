// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace parlivox::ui {

/// Where the program's windows go when they open.
class WindowPlacement {
public:
    /// In the middle of the screen the pointer is on.
    static void centre(QWidget& window);
    /// Shows the window, raises it and asks for the keyboard focus, ahead of other programs.
    static void bringToFront(QWidget& window);
};

}  // namespace parlivox::ui
