#include "shell/AppDelegate.h"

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
    if (parts_.settings.showWelcomeOnLaunch()) parts_.showWelcomeWindow(true);
    if (parts_.accessibility.isProcessTrusted()) {
        startKeyboardMonitor();
        return;
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    accessibilityManager_->requestAccessibility([weak](bool granted) {
        if (!granted) return;
        // Not inside the poll's timer: the engine comes up on a turn of the loop of its own.
        if (auto self = weak.lock()) {
            self->parts_.runtime.async([weak] {
                if (auto delegate = weak.lock()) delegate->startKeyboardMonitor();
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
    if (keyboardMonitor_) keyboardMonitor_->stop();
}

void AppDelegate::startKeyboardMonitor() {
    keyboardMonitor_ = parts_.makeKeyboardMonitor();
    keyboardMonitor_->start();
}

}  // namespace parlivox::shell
