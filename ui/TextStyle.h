// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace parlivox::ui {

/// The text styles of the windows, sized from the desktop's own font, which is the body text:
/// the larger and smaller styles keep the proportions of a 13-point body.
class TextStyle {
public:
    static QFont body();
    /// The window's big title: 22/13 of the body, semibold.
    static QFont title();
    static QFont title3();
    /// Section headers: body size, semibold.
    static QFont headline();
    static QFont subheadline();
    static QFont caption();
    static QFont monospacedBody();
    /// Body size, medium weight.
    static QFont bodyMedium();

    /// Text that matters less: between the text and the background.
    static QColor secondary(const QPalette& palette);
    /// The colour of symbols that stand out: the selection's, made lighter on a dark background
    /// where a dark selection colour would hardly show.
    static QColor accent(const QPalette& palette);
    /// Shows the widget's text in the secondary colour.
    static void makeSecondary(QWidget& widget);

private:
    /// `font` at numerator/13 of the body's size, in the unit the body's size is given in.
    static QFont sized(QFont font, double numerator);
    static QFont scaled(double numerator);
};

}  // namespace parlivox::ui
