// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/ClipboardManager.h"

#include "platform/Event.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "runtime/Runtime.h"

namespace parlivox {

const ClipboardManager& ClipboardManager::shared() {
    // Constant-initialised: it exists before any code runs and needs no guard on first use.
    static constexpr ClipboardManager manager;
    return manager;
}

std::optional<std::string> ClipboardManager::readText() const {
    auto* pasteboard = platform::services().pasteboard;
    if (!pasteboard) return std::nullopt;
    return pasteboard->string();
}

void ClipboardManager::writeText(const std::string& text) const {
    auto* pasteboard = platform::services().pasteboard;
    if (!pasteboard) return;
    pasteboard->clearContents();
    pasteboard->setString(text);
}

std::optional<platform::Pasteboard::Contents> ClipboardManager::saveContents() const {
    auto* pasteboard = platform::services().pasteboard;
    if (!pasteboard) return std::nullopt;
    auto contents = pasteboard->contents();
    if (contents.empty()) return std::nullopt;
    return contents;
}

void ClipboardManager::restoreContents(const platform::Pasteboard::Contents& saved) const {
    auto* pasteboard = platform::services().pasteboard;
    if (!pasteboard) return;
    pasteboard->setContents(saved);
}

bool ClipboardManager::simulateCopy() const { return simulateCommandKey(platform::KeyCodes::c); }

bool ClipboardManager::simulatePaste() const { return simulateCommandKey(platform::KeyCodes::v); }

bool ClipboardManager::simulateCommandKey(std::uint16_t keyCode) const {
    auto* events = platform::services().events;
    auto& runtime = runtime::Runtime::shared();
    bool refused = false;
    for (const bool keyDown : {true, false}) {
        auto event = events ? events->createKeyboardEvent(keyCode, keyDown) : nullptr;
        if (event) {
            // Only Command: a Shift the user still holds must not turn the shortcut into another one.
            // No synthetic-event tag either; the tap ignores these because a conversion is running.
            event->setFlags(platform::EventFlags::command);
            if (!events->post(*event) && keyDown) refused = true;
        }
        // Pause even when nothing was posted, so the timing of a conversion does not depend on it.
        runtime.pause(keyEventPause);
    }
    return !refused;
}

}  // namespace parlivox
