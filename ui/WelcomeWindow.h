// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AccessibilityPermission.h"
#include "platform/LoginItems.h"
#include "runtime/Runtime.h"
#include "settings/AppSettings.h"
#include "shell/AddonLink.h"
#include "shell/setup/DesktopSetup.h"
#include "ui/SetupDialog.h"
#include "ui/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace parlivox::ui {

/// What the welcome window shows and changes.
struct WelcomeWindowServices {
    AppSettings& settings;
    platform::LoginItemService& loginItems;
    platform::AccessibilityPermission& permission;
    /// For the permission's poll.
    runtime::Runtime& runtime;
    /// Offers fcitx5's setup where the program works inside it (Wayland), or could (fcitx5 is
    /// installed); null: never.
    shell::DesktopSetup* desktopSetup = nullptr;
    /// The fcitx5 addon, whose state the input method section shows; null: none.
    shell::AddonLink* addon = nullptr;
};

/// The welcome window's content, built afresh for each opening: what the program does, whether
/// the accessibility permission is there (checked once a second while shown, until it is),
/// where it applies whether fcitx5 is set up (its button opens the setup's dialog, which lists
/// the changes), and the settings. `width` wide, as tall as its content. Main thread only.
class WelcomeWindow : public QWidget {
    Q_OBJECT

public:
    using Services = WelcomeWindowServices;
    static constexpr int width = 560;
    static constexpr double pollInterval = 1.0;

    WelcomeWindow(Services services, bool showDontShowCheckbox, QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    QCheckBox& launchAtStartBox() { return *launchAtStartBox_; }
    QCheckBox& playSoundBox() { return *playSoundBox_; }
    QCheckBox& autoConvertBox() { return *autoConvertBox_; }
    QComboBox& conversionKeyBox() { return *conversionKeyBox_; }
    /// Null when the window was opened without it.
    QCheckBox* dontShowBox() { return dontShowBox_; }
    QPushButton& openSettingsButton() { return *openSettingsButton_; }
    QLabel& permissionIcon() { return *permissionIcon_; }
    /// What the permission's absence means, shown while it is missing.
    QLabel& permissionNote() { return *permissionNote_; }
    /// The input method section's parts; null when the window has no such section.
    QLabel* setupIcon() { return setupIcon_; }
    QPushButton* setupButton() { return setupButton_; }
    /// In plain words, whether fcitx5 and the addon are ready.
    QLabel* setupState() { return setupState_; }
    /// Open while the user looks at the setup's changes; null otherwise.
    SetupDialog* setupDialog() { return setupDialog_; }

signals:
    /// The content's height for the window's width changed (a line came or went).
    void heightChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLayout* header();
    /// `description` is the row's, for the text it is given later.
    QWidget* useCaseRow(Symbols::Symbol icon, const QString& title, QLabel*& description);
    /// What the key chosen does, in the rows of what it does.
    void showUses(ConversionKey key);
    /// The conversion key's name and its choice.
    QWidget* conversionKeyRow();
    static QString choiceName(ConversionKey key);
    QLayout* permissionsSection();
    QLayout* inputMethodSection();
    void showInputMethod();
    void openSetup();
    QLayout* settingsSection();
    /// The settings' controls in rows.
    static QGridLayout* arranged(const std::vector<QWidget*>& controls);
    void startPolling();
    void stopPolling();
    void poll();
    void showPermission();
    void showSettings();
    void launchAtStartChanged(bool on);

    Services services_;
    bool accessibilityGranted_ = false;
    std::shared_ptr<runtime::Timer> pollTimer_;
    platform::Subscription settingsObserver_;

    QLabel* permissionIcon_ = nullptr;
    QPushButton* openSettingsButton_ = nullptr;
    QLabel* permissionNote_ = nullptr;
    QLabel* setupIcon_ = nullptr;
    QPushButton* setupButton_ = nullptr;
    QLabel* setupState_ = nullptr;
    QPointer<SetupDialog> setupDialog_;
    platform::Subscription addonObserver_;
    QCheckBox* launchAtStartBox_ = nullptr;
    QCheckBox* playSoundBox_ = nullptr;
    QCheckBox* autoConvertBox_ = nullptr;
    QComboBox* conversionKeyBox_ = nullptr;
    QLabel* wordUse_ = nullptr;
    QLabel* selectionUse_ = nullptr;
    QLabel* phraseUse_ = nullptr;
    /// The key the rows of what it does name.
    std::optional<ConversionKey> shownKey_;
    QCheckBox* dontShowBox_ = nullptr;
};

}  // namespace parlivox::ui
