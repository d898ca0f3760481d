// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeySimulator.h"

#include "logging/Logger.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "text/Character.h"

#include <algorithm>

namespace parlivox {

namespace {

void markSynthetic(platform::Event& event) {
    // Flags cleared so a Shift the user still holds does not turn the typing into shortcuts.
    event.setFlags(0);
    event.setIntegerValueField(platform::eventSourceUserData, platform::syntheticEventTag);
}

std::int32_t frontmostProcess() {
    auto* workspace = platform::services().workspace;
    const auto front = workspace ? workspace->frontmostApplication() : std::nullopt;
    return front ? front->processIdentifier : 0;
}

}  // namespace

/// One replacement followed in its field, from the erase to the completion. Main thread, but for
/// what the queue's work item reads before it posts.
struct KeySimulator::Run {
    Run(FieldCheck check, std::string text, Completion completion, std::int32_t application)
        : check(std::move(check)),
          typed(text::characters(text)),
          completion(std::move(completion)),
          application(application) {}

    FieldCheck check;
    std::vector<text::Character> typed;
    Completion completion;
    std::int32_t application = 0;
    double pace = 0;
    int repairs = 0;
    /// When the current step's keys had gone out, and when the field last changed since.
    runtime::WallTime since{};
    runtime::WallTime changed{};
    std::optional<std::vector<text::Character>> seen;
    bool keptChanged = false;
};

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

void KeySimulator::replaceText(std::int64_t deleteCount, std::string newText, Completion completion, FieldCheck check) {
    auto run = std::make_shared<Run>(std::move(check), newText, std::move(completion), frontmostProcess());
    run->pace = slowApplications_.count(run->application) ? slowPace : 0;
    post(run, deleteCount, std::move(newText), run->pace);
}

void KeySimulator::post(const std::shared_ptr<Run>& run, std::int64_t erase, std::string type, double pace) {
    platform::EventSystem* events = platform::services().events;
    std::weak_ptr<KeySimulator> weakSelf = weak_from_this();
    simulationQueue_->async([weakSelf, events, run, erase, type = std::move(type), pace] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (events && erase > 0 && !self->postBackspaces(*events, erase, pace)) {
            self->runtime_.async([weakSelf, run] {
                if (auto simulator = weakSelf.lock()) simulator->finish(run, Delivery::refused);
            });
            return;
        }
        if (pace == 0) self->runtime_.pause(pauseBeforeTyping);
        if (events) self->typeText(type, *events, pace);
        self->runtime_.async([weakSelf, run] {
            auto simulator = weakSelf.lock();
            if (!simulator) return;
            run->since = run->changed = simulator->runtime_.now();
            run->seen.reset();
            // Read once the keys are out, never while they go: the application answers each read
            // between the keys it takes, and a field that keeps up gets its word as fast as before.
            simulator->watch(run);
        });
    });
}

void KeySimulator::watch(const std::shared_ptr<Run>& run) {
    const auto reading = run->check.read();
    const auto now = runtime_.now();
    using Kind = FieldCheck::Reading::Kind;
    if (reading.kind == Kind::unreadable) {
        // The field stopped telling: it counts as shown, as without a check.
        if (runtime::secondsBetween(run->since, now) < checkLimit) {
            watchAgain(run);
            return;
        }
        finish(run, Delivery::delivered);
        return;
    }
    // The text before the word read otherwise, for a moment, while a field updates its caret and its
    // text one after the other (Firefox): for good only once it stays so.
    const bool keptChanged = reading.kind == Kind::keptChanged;
    if (run->seen != reading.after || run->keptChanged != keptChanged) {
        if (run->seen) run->changed = now;
        run->seen = reading.after;
        run->keptChanged = keptChanged;
    }
    const bool settled = runtime::secondsBetween(run->changed, now) >= settleTime;
    if (keptChanged) {
        if (!settled) {
            watchAgain(run);
            return;
        }
        // Something else than the replacement reached the field, or it took more than it was sent.
        Logger::shared().log("Typing: the text before the word changed in the field");
        finish(run, Delivery::notShown);
        return;
    }
    if (reading.after == run->typed) {
        finish(run, Delivery::delivered);
        return;
    }
    if (settled) {
        repair(run, reading.after);
        return;
    }
    if (runtime::secondsBetween(run->since, now) >= checkLimit) {
        Logger::shared().log("Typing: the field does not show the word");
        finish(run, Delivery::notShown);
        return;
    }
    watchAgain(run);
}

void KeySimulator::watchAgain(const std::shared_ptr<Run>& run) {
    std::weak_ptr<KeySimulator> weakSelf = weak_from_this();
    runtime_.asyncAfter(checkInterval, [weakSelf, run] {
        if (auto self = weakSelf.lock()) self->watch(run);
    });
}

namespace {

/// Whether `part` is what `whole` leaves when it loses some of its characters.
bool isLeftOf(std::vector<text::Character>::const_iterator from, std::vector<text::Character>::const_iterator to,
              const std::vector<text::Character>& whole) {
    auto at = whole.begin();
    for (; from != to; ++from) {
        at = std::find(at, whole.end(), *from);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

/// Whether lost keys explain what the field shows after the kept text: the start of the old text
/// that Deletes did not take, then what is left of the new text when letters are lost.
bool lostKeysExplain(const std::vector<text::Character>& shown, const std::vector<text::Character>& old,
                     const std::vector<text::Character>& typed) {
    const auto limit = std::min(shown.size(), old.size());
    for (std::size_t kept = 0; kept <= limit; ++kept) {
        if (kept > 0 && !(shown[kept - 1] == old[kept - 1])) break;
        if (isLeftOf(shown.begin() + static_cast<std::ptrdiff_t>(kept), shown.end(), typed)) return true;
    }
    return false;
}

}  // namespace

void KeySimulator::repair(const std::shared_ptr<Run>& run, const std::vector<text::Character>& shown) {
    // Only what keys the field lost explain is sent again. Anything else came from elsewhere
    // (another program typing along), and sending keys over it would take it away.
    if (!lostKeysExplain(shown, run->check.replaced(), run->typed)) {
        Logger::shared().log("Typing: the field shows what the conversion did not type");
        finish(run, Delivery::notShown);
        return;
    }
    if (run->repairs >= repairLimit) {
        Logger::shared().log("Typing: the field did not take the word, even sent again");
        finish(run, Delivery::notShown);
        return;
    }
    ++run->repairs;
    // It lost keys at this pace; it gets every key after a pause from now on.
    slowApplications_.insert(run->application);
    run->pace = slowPace;
    const auto& goal = run->typed;
    const auto common = static_cast<std::size_t>(
        std::mismatch(shown.begin(), shown.end(), goal.begin(), goal.end()).first - shown.begin());
    const auto erase = static_cast<std::int64_t>(shown.size() - common);
    const std::string type = text::join({goal.begin() + static_cast<std::ptrdiff_t>(common), goal.end()});
    Logger::shared().log("Typing: the field lost keys; " + std::to_string(erase) + " erased and \"" + type +
                         "\" typed again");
    post(run, erase, type, run->pace);
}

void KeySimulator::finish(const std::shared_ptr<Run>& run, Delivery delivery) {
    auto completion = std::move(run->completion);
    if (!completion) return;
    platform::EventSystem* events = platform::services().events;
    if (delivery != Delivery::delivered || !events) {
        completion(delivery);
        return;
    }
    events->whenDelivered([completion](bool shown) { completion(shown ? Delivery::delivered : Delivery::notShown); });
}

bool KeySimulator::postBackspaces(platform::EventSystem& events, std::int64_t count, double pace) {
    auto down = events.createKeyboardEvent(platform::KeyCodes::deleteKey, true);
    auto up = events.createKeyboardEvent(platform::KeyCodes::deleteKey, false);
    if (!down || !up) return true;
    markSynthetic(*down);
    markSynthetic(*up);
    for (std::int64_t posted = 0; posted < count; ++posted) {
        // At a slower pace every key keeps its distance, the first one from the key before it too.
        if (pace > 0) {
            runtime_.pause(pace);
        } else if (posted > 0 && posted % backspacesPerBatch == 0) {
            runtime_.pause(pauseBetweenBatches);
        }
        // Only the first can be refused: once the erase has begun it must go on, or a half-erased
        // word would be left without its replacement.
        if (!events.post(*down) && posted == 0) return false;
        events.post(*up);
    }
    return true;
}

void KeySimulator::typeText(const std::string& text, platform::EventSystem& events, double pace) {
    for (const auto& character : text::characters(text)) {
        if (pace > 0) runtime_.pause(pace);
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
        if (pace == 0) runtime_.pause(pauseAfterCharacter);
    }
}

}  // namespace parlivox
