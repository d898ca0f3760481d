#include "backends/fcitx5/Fcitx5Desktop.h"

#include "backends/fcitx5/FcitxLogStream.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace parlivox::fcitx5 {

namespace {

// fcitx5's input-method-v1 frontend (KWin's) forwards a key as a keysym, and KWin makes a key of
// it for a text-input-v3 field (GTK) only for BackSpace, Return and the arrows: a character
// forwarded there never arrives.
bool forwardingLosesCharacters(const fcitx::InputContext& ic) { return std::string_view(ic.frontend()) == "wayland"; }

/// The character a key types by itself (no Control, Alt or Super with it); empty when none.
std::string characterOf(const fcitx::Key& key) {
    if (key.states().testAny(fcitx::KeyStates{fcitx::KeyState::Ctrl, fcitx::KeyState::Alt, fcitx::KeyState::Super}))
        return {};
    auto text = fcitx::Key::keySymToUTF8(key.sym());
    if (text.empty() || fcitx::utf8::getChar(text) < 0x20 || fcitx::utf8::getChar(text) == 0x7f) return {};
    return text;
}

}  // namespace

Fcitx5Desktop::Fcitx5Desktop(fcitx::Instance& instance, Options options, runtime::Runtime& runtime)
    : instance_(instance),
      options_(std::move(options)),
      runtime_(runtime),
      wayland_(instance),
      editor_(runtime, pasteboard_,
              [this](const std::optional<std::string>& text) {
                  wayland_.flush();
                  edited(text);
              }),
      hold_(runtime, [this](std::vector<HeldKey> keys) { replay(std::move(keys)); }),
      eventSystem_(runtime, editor_, hold_),
      notifications_(runtime),
      inputSources_(instance, [this] { return lastFocused_.get(); }),
      keyTranslation_(options_.compose),
      workspace_(options_.processOf),
      accessibility_(editor_, options_.accessibility) {
    services_.events = &eventSystem_;
    services_.inputSources = &inputSources_;
    services_.keyTranslation = &keyTranslation_;
    services_.keyboardType = &keyboardType_;
    services_.workspace = &workspace_;
    services_.distributedNotifications = &notifications_;
    services_.accessibility = &accessibility_;
    services_.pasteboard = &pasteboard_;
    services_.defaults = options_.defaults;
    services_.sounds = options_.sounds;
    installed_.emplace(services_);
    if (auto* ic = instance_.mostRecentInputContext(); ic && ic->hasFocus()) focusIn(*ic);
    watch();
}

Fcitx5Desktop::~Fcitx5Desktop() {
    watchers_.clear();
    alive_.reset();
    installed_.reset();
}

bool Fcitx5Desktop::isSecret(const fcitx::InputContext& ic) {
    return ic.capabilityFlags().testAny(fcitx::CapabilityFlag::PasswordOrSensitive);
}

void Fcitx5Desktop::watch() {
    using fcitx::EventType;
    using fcitx::EventWatcherPhase;
    watchers_.push_back(
        instance_.watchEvent(EventType::InputContextKeyEvent, EventWatcherPhase::PreInputMethod,
                             [this](fcitx::Event& event) { handleKeyEvent(static_cast<fcitx::KeyEvent&>(event)); }));
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextFocusIn, EventWatcherPhase::PostInputMethod,
        [this](fcitx::Event& event) { focusIn(*static_cast<fcitx::InputContextEvent&>(event).inputContext()); }));
    // A field resets its input method when something else moved its caret (a click, another
    // field of the same input context, the program): the field's next report is not typing.
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextReset, EventWatcherPhase::PostInputMethod, [this](fcitx::Event& event) {
            if (static_cast<fcitx::InputContextEvent&>(event).inputContext() == lastFocused_.get()) unreportedKeys_ = 0;
        }));
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextSwitchInputMethod, EventWatcherPhase::PostInputMethod, [this](fcitx::Event& event) {
            if (static_cast<fcitx::InputContextEvent&>(event).inputContext() == lastFocused_.get())
                notifications_.post(platform::selectedInputSourcesChangedNotification);
        }));
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextSurroundingTextUpdated, EventWatcherPhase::PostInputMethod, [this](fcitx::Event& event) {
            auto* ic = static_cast<fcitx::InputContextEvent&>(event).inputContext();
            if (ic == lastFocused_.get()) surroundingTextChanged(*ic);
        }));
}

std::optional<Fcitx5Desktop::FieldState> Fcitx5Desktop::stateOf(const fcitx::InputContext& ic) {
    if (!Fcitx5FieldEditor::hasSurroundingText(ic)) return std::nullopt;
    const auto& surrounding = ic.surroundingText();
    return FieldState{surrounding.text(), surrounding.cursor(), surrounding.anchor()};
}

void Fcitx5Desktop::handleKeyEvent(fcitx::KeyEvent& event) {
    if (replaying_) return;
    auto* ic = event.inputContext();
    if (ic != lastFocused_.get()) focusIn(*ic);
    if (isSecret(*ic)) return;
    auto translated = translator_.key(event.origKey(), event.isRelease());
    if (hold_.isHolding()) {
        // Taken from the stream: the field gets it after the conversion's text, and the taps hear
        // it then.
        hold_.take({ic->watch(), event.origKey(), event.isRelease(), translated});
        event.filterAndAccept();
        return;
    }
    if (!translated) return;
    if (eventSystem_.deliver(*translated)) {
        // The conversion key the user chose is the program's: the field never sees it.
        event.filterAndAccept();
        return;
    }
    // A key press may change the field; a release or a modifier does not.
    if (translated->type() == platform::keyDown) {
        ++unreportedKeys_;
        awaitingEdits_ = false;
    }
}

void Fcitx5Desktop::focusIn(fcitx::InputContext& ic) {
    editor_.setTarget(&ic);
    unreportedKeys_ = 0;
    // The same input context coming back (GTK 4 on Wayland leaves and re-enters a field after its
    // first key) keeps the word; its next report tells whether the field is still the same.
    if (&ic != lastFocused_.get()) {
        const bool first = !lastFocused_.isValid() && !workspace_.frontmost();
        lastFocused_ = ic.watch();
        known_ = stateOf(ic);
        awaitingEdits_ = false;
        const bool sameProgram = workspace_.frontmost() && *workspace_.frontmost() == ic.program();
        workspace_.focusMovedTo(ic.program());
        if (!first && sameProgram) contextChanged();
    }
    // Each input context may have an input method of its own.
    notifications_.post(platform::selectedInputSourcesChangedNotification);
}

void Fcitx5Desktop::surroundingTextChanged(fcitx::InputContext& ic) {
    editor_.fieldReported(ic);
    const auto state = stateOf(ic);
    if (!state) return;
    const auto previous = std::exchange(known_, state);
    if (previous && *previous == *state) return;
    const bool typed = unreportedKeys_ > 0;
    if (typed) --unreportedKeys_;
    // A report halfway through an erase shows text the edits have yet to take away.
    if (editor_.isEditing() || editor_.isWaitingForErase()) return;
    if (awaitingEdits_) {
        const auto cursor = std::min<std::size_t>(state->cursor, fcitx::utf8::length(state->text));
        const auto before = state->text.substr(0, fcitx::utf8::ncharByteLength(state->text.begin(), cursor));
        if (!editedText_ || before.starts_with(*editedText_)) awaitingEdits_ = false;
        return;
    }
    if (!typed && previous) {
        FCITX_LOGC(parlivoxLog, Debug) << "Field: changed with no key of the user's (cursor " << previous->cursor
                                       << " -> " << state->cursor << ")";
        contextChanged();
    }
}

void Fcitx5Desktop::edited(const std::optional<std::string>& textBeforeCursor) {
    awaitingEdits_ = true;
    editedText_ = textBeforeCursor;
}

void Fcitx5Desktop::contextChanged() { eventSystem_.deliver(platform::Event(platform::leftMouseDown, 0, 0)); }

void Fcitx5Desktop::replay(std::vector<HeldKey> keys) {
    // Behind the conversion's last edits, once they have reached the field.
    runtime_.async([this, alive = std::weak_ptr<bool>(alive_), keys = std::move(keys)]() mutable {
        if (!alive.lock()) return;
        editor_.afterEdits([this, alive, keys = std::move(keys)] {
            if (alive.lock()) replayNow(keys);
        });
    });
}

void Fcitx5Desktop::replayNow(const std::vector<HeldKey>& keys) {
    for (const auto& held : keys) {
        auto* ic = held.ic.get();
        if (!ic) continue;
        if (held.event && held.event->type() == platform::keyDown) ++unreportedKeys_;
        if (held.event) {
            auto event = *held.event;
            event.setIntegerValueField(platform::eventSourceUserData, platform::heldInputTag);
            eventSystem_.deliver(event);
        }
        // Through the input method as if typed now; what it leaves alone goes to the field.
        fcitx::KeyEvent event(ic, held.key, held.isRelease);
        replaying_ = true;
        ic->keyEvent(event);
        replaying_ = false;
        if (event.filtered()) continue;
        const auto& key = event.forward() ? event.rawKey() : held.key;
        if (forwardingLosesCharacters(*ic)) {
            // Typed as text instead, its release with it.
            if (const auto character = characterOf(key); !character.empty()) {
                if (!held.isRelease) ic->commitString(character);
                continue;
            }
        }
        ic->forwardKey(key, held.isRelease);
    }
    wayland_.flush();
}

}  // namespace parlivox::fcitx5
