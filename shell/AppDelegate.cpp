// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AppDelegate.h"

#include "logging/Logger.h"
#include "shell/SingleInstance.h"

namespace parlivox::shell {

std::shared_ptr<AppDelegate> AppDelegate::create(Parts parts) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(parts)));
}

AppDelegate::AppDelegate(Parts parts) : parts_(std::move(parts)) {}

void AppDelegate::applicationDidFinishLaunching() {
    SingleInstance(parts_.processes, parts_.runtime).endOtherCopies();
    menuBarController_ = parts_.makeMenuBarController();
    accessibilityManager_ = AccessibilityManager::create(parts_.accessibility, parts_.runtime);
    if (parts_.showSettingsAtLaunch) {
        parts_.showWelcomeWindow(false);
    } else if (parts_.settings.showWelcomeOnLaunch()) {
        parts_.showWelcomeWindow(true);
    }
    if (parts_.addon) addonObserver_ = parts_.addon->addPresenceObserver([this] { followAddon(); });
    if (parts_.accessibility.isProcessTrusted()) {
        trusted();
        return;
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    accessibilityManager_->requestAccessibility([weak](bool granted) {
        if (!granted) return;
        // Not inside the poll's timer: the engine comes up on a turn of the loop of its own.
        if (auto self = weak.lock()) {
            self->parts_.runtime.async([weak] {
                if (auto delegate = weak.lock()) delegate->trusted();
            });
        }
    });
}

void AppDelegate::terminateWhenIdle(std::function<void()> terminate) {
    auto once = std::make_shared<std::function<void()>>(std::move(terminate));
    auto fire = [once] {
        if (auto run = std::exchange(*once, nullptr)) run();
    };
    if (!keyboardMonitor_) {
        fire();
        return;
    }
    parts_.runtime.asyncAfter(conversionGrace, fire);
    keyboardMonitor_->whenIdle(fire);
}

void AppDelegate::applicationWillTerminate() {
    terminating_ = true;
    addonObserver_.reset();
    if (keyboardMonitor_) keyboardMonitor_->stop();
}

void AppDelegate::trusted() {
    trusted_ = true;
    followAddon();
}

void AppDelegate::followAddon() {
    if (terminating_ || stoppingForAddon_) return;
    const bool addonRuns = parts_.addon && parts_.addon->isPresent();
    if (addonRuns != interfaceOnly_) {
        interfaceOnly_ = addonRuns;
        Logger::shared().log(addonRuns ? "Desktop: the Parlivox addon of fcitx5 converts the keys; this program is "
                                         "its interface only and watches no keys"
                                       : "Desktop: the Parlivox addon of fcitx5 is not running; this program "
                                         "watches the keys itself");
    }
    if (addonRuns) {
        if (keyboardMonitor_) stopKeyboardMonitorForAddon();
    } else if (trusted_ && !keyboardMonitor_) {
        startKeyboardMonitor();
    }
}

void AppDelegate::startKeyboardMonitor() {
    keyboardMonitor_ = parts_.makeKeyboardMonitor();
    if (keyboardMonitor_) keyboardMonitor_->start();
}

void AppDelegate::stopKeyboardMonitorForAddon() {
    stoppingForAddon_ = true;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // A conversion under way finishes first: cut short, it would leave a word half erased.
    keyboardMonitor_->whenIdle([weak] {
        auto delegate = weak.lock();
        if (!delegate) return;
        // On a turn of its own: the monitor may be ending its conversion right now.
        delegate->parts_.runtime.async([weak] {
            auto self = weak.lock();
            if (!self || self->terminating_) return;
            self->keyboardMonitor_->stop();
            self->keyboardMonitor_.reset();
            if (self->parts_.keyboardMonitorStopped) self->parts_.keyboardMonitorStopped();
            self->stoppingForAddon_ = false;
            // The addon may have gone again meanwhile.
            self->followAddon();
        });
    });
}

}  // namespace parlivox::shell
