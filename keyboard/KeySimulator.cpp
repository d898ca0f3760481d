#include "keyboard/KeySimulator.h"

#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "text/Character.h"

namespace parlivox {

namespace {

void markSynthetic(platform::Event& event) {
    // Flags cleared so a Shift the user still holds does not turn the typing into shortcuts.
    event.setFlags(0);
    event.setIntegerValueField(platform::eventSourceUserData, platform::syntheticEventTag);
}

}  // namespace

std::shared_ptr<KeySimulator> KeySimulator::create() { return std::shared_ptr<KeySimulator>(new KeySimulator()); }

KeySimulator::KeySimulator()
    : runtime_(runtime::Runtime::shared()), simulationQueue_(runtime_.serialQueue(simulationQueueLabel)) {}

void KeySimulator::replaceText(std::int64_t deleteCount, std::string newText, Completion completion) {
    platform::EventSystem* events = platform::services().events;
    std::weak_ptr<KeySimulator> weakSelf = weak_from_this();
    simulationQueue_->async(
        [weakSelf, events, deleteCount, newText = std::move(newText), completion = std::move(completion)]() mutable {
            auto self = weakSelf.lock();
            if (!self) return;
            if (events && deleteCount > 0 && !self->postBackspaces(*events, deleteCount)) {
                // Refused before anything was erased: typing the new text now would only add to the old.
                if (completion)
                    self->runtime_.async([completion = std::move(completion)] { completion(Delivery::refused); });
                return;
            }
            self->runtime_.pause(pauseBeforeTyping);
            if (events) self->typeText(newText, *events);
            if (!completion) return;
            // Behind the posted events on the main queue, where the platform hands them on.
            self->runtime_.async([events, completion = std::move(completion)] {
                if (!events) {
                    completion(Delivery::delivered);
                    return;
                }
                events->whenDelivered(
                    [completion](bool shown) { completion(shown ? Delivery::delivered : Delivery::notShown); });
            });
        });
}

bool KeySimulator::postBackspaces(platform::EventSystem& events, std::int64_t count) {
    auto down = events.createKeyboardEvent(platform::KeyCodes::deleteKey, true);
    auto up = events.createKeyboardEvent(platform::KeyCodes::deleteKey, false);
    if (!down || !up) return true;
    markSynthetic(*down);
    markSynthetic(*up);
    for (std::int64_t posted = 0; posted < count; ++posted) {
        if (posted > 0 && posted % backspacesPerBatch == 0) runtime_.pause(pauseBetweenBatches);
        // Only the first can be refused: once the erase has begun it must go on, or a half-erased
        // word would be left without its replacement.
        if (!events.post(*down) && posted == 0) return false;
        events.post(*up);
    }
    return true;
}

void KeySimulator::typeText(const std::string& text, platform::EventSystem& events) {
    for (const auto& character : text::characters(text)) {
        // One key press per user-perceived character: a surrogate pair or a letter with its
        // combining marks must reach the application as one unit. The Unicode string is what
        // types; the key only carries it.
        if (auto down = events.createKeyboardEvent(platform::KeyCodes::a, true)) {
            down->setUnicodeString(character.utf16());
            markSynthetic(*down);
            events.post(*down);
        }
        if (auto up = events.createKeyboardEvent(platform::KeyCodes::a, false)) {
            markSynthetic(*up);
            events.post(*up);
        }
        runtime_.pause(pauseAfterCharacter);
    }
}

}  // namespace parlivox
