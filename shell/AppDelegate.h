// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keyboard/KeyboardMonitor.h"
#include "permissions/AccessibilityManager.h"
#include "platform/Accessibility.h"
#include "platform/ProcessTable.h"
#include "runtime/Runtime.h"
#include "settings/AppSettings.h"
#include "shell/AddonLink.h"

#include <functional>
#include <memory>

namespace parlivox::shell {

/// What the launch sequence works with: the program gives the desktop's, tests their own.
struct AppDelegateParts {
    platform::ProcessTable& processes;
    platform::Accessibility& accessibility;
    AppSettings& settings;
    runtime::Runtime& runtime;
    /// Puts the status item and its menu on screen, for as long as the result lives. The shell
    /// only keeps it: the menu bar controller is the UI's.
    std::function<std::shared_ptr<void>()> makeMenuBarController;
    /// Opens the welcome window, with or without its "Don't show this window on launch" box.
    std::function<void(bool showDontShowCheckbox)> showWelcomeWindow;
    /// Asked for on the command line: the settings open at launch, whatever the welcome window's
    /// setting, as "Settings..." opens them.
    bool showSettingsAtLaunch = false;
    /// The keyboard engine, not yet started; null when it cannot be had.
    std::function<std::shared_ptr<KeyboardMonitor>()> makeKeyboardMonitor = KeyboardMonitor::create;
    /// The fcitx5 addon: while it is present, its engine converts and this one does not run, so
    /// no key is converted twice. Null: there is none.
    AddonLink* addon = nullptr;
    /// The engine has stopped for the addon's: what it watched the keyboard with can go.
    std::function<void()> keyboardMonitorStopped;
};

/// The program's launch and its end: other copies ended, the status item, the permission gate,
/// the welcome window when wanted, and the keyboard engine once the process is trusted, unless
/// the fcitx5 addon runs one (the program then is its interface only, until the addon goes). Main
/// thread only.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    using Parts = AppDelegateParts;

    /// The permission's completion holds the delegate weakly, so it lives in a shared_ptr.
    static std::shared_ptr<AppDelegate> create(Parts parts);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    /// Once, when the application's loop is ready.
    void applicationDidFinishLaunching();
    /// Runs `terminate` once no conversion is under way, or after `conversionGrace` seconds at the
    /// latest: a conversion cut short would leave a word half erased.
    void terminateWhenIdle(std::function<void()> terminate);
    /// Before the process ends: stops the engine.
    void applicationWillTerminate();

    static constexpr double conversionGrace = 5.0;

    const std::shared_ptr<void>& menuBarController() const { return menuBarController_; }
    const std::shared_ptr<KeyboardMonitor>& keyboardMonitor() const { return keyboardMonitor_; }
    const std::shared_ptr<AccessibilityManager>& accessibilityManager() const { return accessibilityManager_; }

private:
    explicit AppDelegate(Parts parts);
    void trusted();
    /// Starts or stops the engine as the addon comes and goes.
    void followAddon();
    void startKeyboardMonitor();
    void stopKeyboardMonitorForAddon();

    Parts parts_;
    bool trusted_ = false;
    bool stoppingForAddon_ = false;
    bool terminating_ = false;
    /// Whether the log last said that the addon runs the engine.
    bool interfaceOnly_ = false;
    platform::Subscription addonObserver_;
    std::shared_ptr<void> menuBarController_;
    std::shared_ptr<KeyboardMonitor> keyboardMonitor_;
    std::shared_ptr<AccessibilityManager> accessibilityManager_;
};

}  // namespace parlivox::shell
