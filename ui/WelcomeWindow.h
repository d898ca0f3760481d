#pragma once

#include "platform/AccessibilityPermission.h"
#include "platform/LoginItems.h"
#include "runtime/Runtime.h"
#include "settings/AppSettings.h"
#include "shell/AddonLink.h"
#include "shell/setup/DesktopSetup.h"
#include "ui/Symbols.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <memory>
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
    /// The fcitx5 addon, whose state the input method row shows; null: none.
    shell::AddonLink* addon = nullptr;
};

/// The welcome window's content, built afresh for each opening: what the program does, whether
/// the accessibility permission is there (checked once a second while shown, until it is),
/// where it applies whether fcitx5 is set up (with the changes its button makes), and the
/// settings. 460 wide, as tall as its content. Main thread only.
class WelcomeWindow : public QWidget {
    Q_OBJECT

public:
    using Services = WelcomeWindowServices;
    static constexpr int width = 460;
    static constexpr double pollInterval = 1.0;

    WelcomeWindow(Services services, bool showDontShowCheckbox, QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    QCheckBox& launchAtStartBox() { return *launchAtStartBox_; }
    QCheckBox& playSoundBox() { return *playSoundBox_; }
    /// Null when the window was opened without it.
    QCheckBox* dontShowBox() { return dontShowBox_; }
    QPushButton& openSettingsButton() { return *openSettingsButton_; }
    QLabel& permissionIcon() { return *permissionIcon_; }
    /// The input method row's parts; null when the window has no such row.
    QLabel* setupIcon() { return setupIcon_; }
    QPushButton* setupButton() { return setupButton_; }
    QLabel* setupDetails() { return setupDetails_; }
    /// Whether the addon converts; null when the window has no input method row.
    QLabel* addonState() { return addonState_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* useCaseRow(Symbols::Symbol icon, const QString& title, const QString& description);
    QLayout* permissionsSection();
    void addSetupRow(QVBoxLayout& section);
    void showSetup(const std::vector<shell::DesktopSetup::Line>& plan);
    void setUp();
    void showAddon();
    /// The window is as tall as its content, which has just changed.
    void fitHeight();
    QLayout* settingsSection();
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
    QLabel* setupIcon_ = nullptr;
    QPushButton* setupButton_ = nullptr;
    QLabel* setupDetails_ = nullptr;
    QLabel* addonState_ = nullptr;
    platform::Subscription addonObserver_;
    QCheckBox* launchAtStartBox_ = nullptr;
    QCheckBox* playSoundBox_ = nullptr;
    QCheckBox* dontShowBox_ = nullptr;
};

}  // namespace parlivox::ui
