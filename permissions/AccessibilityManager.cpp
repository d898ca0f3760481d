// SPDX-License-Identifier: GPL-3.0-or-later
#include "permissions/AccessibilityManager.h"

namespace parlivox {

std::shared_ptr<AccessibilityManager> AccessibilityManager::create(platform::Accessibility& accessibility,
                                                                   runtime::Runtime& runtime) {
    return std::shared_ptr<AccessibilityManager>(new AccessibilityManager(accessibility, runtime));
}

AccessibilityManager::AccessibilityManager(platform::Accessibility& accessibility, runtime::Runtime& runtime)
    : accessibility_(accessibility), runtime_(runtime) {}

AccessibilityManager::~AccessibilityManager() {
    if (pollTimer_) pollTimer_->invalidate();
}

void AccessibilityManager::requestAccessibility(std::function<void(bool)> completion) {
    if (accessibility_.isProcessTrustedWithPrompt(true)) {
        completion(true);
        return;
    }
    if (pollTimer_) pollTimer_->invalidate();
    std::weak_ptr<AccessibilityManager> weak = weak_from_this();
    pollTimer_ = runtime_.scheduleTimer(pollInterval, true, [weak, completion = std::move(completion)] {
        // Gone: its destruction stopped the poll, and nobody waits for the answer any more.
        auto self = weak.lock();
        if (!self || !self->accessibility_.isProcessTrusted()) return;
        const auto granted = completion;  // the timer's action, and with it `completion`, may go now
        self->pollTimer_->invalidate();
        self->pollTimer_.reset();
        granted(true);
    });
}

}  // namespace parlivox
