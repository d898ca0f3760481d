// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimApplication.h"

#include "platform/KeyCodes.h"
#include "platform/KeyTranslation.h"
#include "text/Character.h"

namespace parlivox::sim {

SimApplication::SimApplication(std::string name, std::int32_t processIdentifier)
    : name_(std::move(name)), pid_(processIdentifier) {}

void SimApplication::handleKeyDown(const platform::Event& event, const KeyTranslator& translate,
                                   SimPasteboard& pasteboard) {
    received_.push_back(event);
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    const auto flags = event.flags();
    if (flags & (platform::EventFlags::command | platform::EventFlags::control)) cancelComposing();
    if (flags & platform::EventFlags::command) {
        if (keyCode == platform::KeyCodes::c && !ignoresCopy_ && selectionLength() > 0) {
            pasteboard.copyFromFrontmostApplication(selectedText());
        } else if (keyCode == platform::KeyCodes::v && !ignoresPaste_) {
            if (auto pasted = pasteboard.string()) {
                pasteboard.noteRead();
                insert(*pasted);
            }
        }
        return;
    }
    if (flags & platform::EventFlags::control) return;
    if (!event.unicodeString().empty()) {
        // Text that comes whole is no key for an accent to join.
        cancelComposing();
        insert(text::fromUtf16(event.unicodeString()));
        return;
    }
    if (keyCode == platform::KeyCodes::deleteKey) {
        if (isComposing()) {
            cancelComposing();
        } else {
            deleteBackward();
        }
        return;
    }
    if (auto typed =
            translate(static_cast<std::uint16_t>(keyCode), platform::modifierStateFromFlags(flags), deadKeyState_))
        insert(*typed);
}

}  // namespace parlivox::sim
