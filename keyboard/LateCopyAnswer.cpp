// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/LateCopyAnswer.h"

#include "keyboard/ClipboardManager.h"
#include "logging/Logger.h"
#include "platform/Platform.h"

namespace parlivox {

void LateCopyAnswer::await(std::optional<platform::Pasteboard::Contents> saved,
                           const platform::Pasteboard::Writes& before) {
    auto* pasteboard = platform::services().pasteboard;
    if (!pasteboard) return;
    watch_ = std::make_shared<Watch>(Watch{std::move(saved), before});
    look();
}

void LateCopyAnswer::forget() { watch_.reset(); }

void LateCopyAnswer::look() {
    auto* pasteboard = platform::services().pasteboard;
    if (!watch_ || !pasteboard) return;
    const auto now = pasteboard->writes();
    if (now.byOthers != watch_->before.byOthers || watch_->waited >= watchTime) {
        forget();
        return;
    }
    if (now.byFrontmostApplication != watch_->before.byFrontmostApplication) {
        Logger::shared().log("DoubleShift: the application answered the copy late; the clipboard is put back");
        if (watch_->saved) {
            ClipboardManager::shared().restoreContents(*watch_->saved);
        } else {
            pasteboard->clearContents();  // it held nothing before
        }
        forget();
        return;
    }
    runtime_.asyncAfter(lookInterval, [this, weak = std::weak_ptr<Watch>(watch_)] {
        const auto watch = weak.lock();
        if (!watch || watch != watch_) return;
        watch->waited += lookInterval;
        look();
    });
}

}  // namespace parlivox
