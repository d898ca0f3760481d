// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/DesktopSetup.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace parlivox::ui {

/// The setup of fcitx5 as the welcome window offers it: what it would change, file by file, and
/// whether it can; the user's yes makes the changes, and then the dialog says what was done.
/// Main thread only.
class SetupDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 520;

    SetupDialog(shell::DesktopSetup& setup, QWidget* parent);

    QLabel& introduction() { return *introduction_; }
    /// One line a change: what is to be done, then what was done.
    QLabel& changes() { return *changes_; }
    /// Null once the changes are made.
    QPushButton* makeChangesButton() { return makeChanges_; }
    QDialogButtonBox& buttons() { return *buttons_; }

signals:
    /// The setup has run, whether or not every step succeeded.
    void applied();

private:
    void apply();
    /// As tall as its text at its width.
    void fit();

    shell::DesktopSetup& setup_;
    QLabel* introduction_ = nullptr;
    QLabel* changes_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* makeChanges_ = nullptr;
};

}  // namespace parlivox::ui
