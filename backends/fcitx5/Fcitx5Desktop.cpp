// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5Desktop.h"

#include "backends/fcitx5/FcitxLogStream.h"
#include "text/Character.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace parlivox::fcitx5 {

namespace {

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
      editor_(runtime, pasteboard_, fieldText_,
              [this](const std::optional<std::string>& text) {
                  wayland_.flush();
                  fieldText_.edited(text);
              }),
      hold_(runtime, [this](std::vector<HeldKey> keys) { replay(std::move(keys)); }),
      eventSystem_(runtime, editor_, hold_),
      notifications_(runtime),
      inputSources_(instance, [this] { return lastFocused_.get(); }),
      keyTranslation_(options_.compose),
      workspace_(options_.processOf,
                 [this] {
                     auto* ic = lastFocused_.get();
                     return ic && ic->capabilityFlags().test(fcitx::CapabilityFlag::Terminal);
                 }),
      accessibility_(fieldText_, options_.accessibility) {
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
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextFocusOut, EventWatcherPhase::PostInputMethod,
        [this](fcitx::Event& event) { focusOut(*static_cast<fcitx::InputContextEvent&>(event).inputContext()); }));
    // A field resets its input method when something else moved its caret (a click, another
    // field of the same input context, the program): the field's next report is not typing.
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextReset, EventWatcherPhase::PostInputMethod, [this](fcitx::Event& event) {
            if (static_cast<fcitx::InputContextEvent&>(event).inputContext() == lastFocused_.get()) fieldText_.reset();
        }));
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextSwitchInputMethod, EventWatcherPhase::PostInputMethod, [this](fcitx::Event& event) {
            if (static_cast<fcitx::InputContextEvent&>(event).inputContext() == lastFocused_.get())
                inputSourceChangedInTheField();
        }));
    // What the replay of held keys commits, the input method's own commits with it, goes out
    // together, as the word went (`commitReplayed`).
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextCommitString, EventWatcherPhase::PreInputMethod, [this](fcitx::Event& event) {
            auto& commit = static_cast<fcitx::CommitStringEvent&>(event);
            if (!replayCommit_ || commit.inputContext() != replayCommit_->ic.get()) return;
            replayCommit_->text += commit.text();
            // Accepted, it is not sent.
            event.accept();
        }));
    watchers_.push_back(instance_.watchEvent(
        EventType::InputContextSurroundingTextUpdated, EventWatcherPhase::PostInputMethod, [this](fcitx::Event& event) {
            auto* ic = static_cast<fcitx::InputContextEvent&>(event).inputContext();
            if (ic == lastFocused_.get()) surroundingTextChanged(*ic);
        }));
}

void Fcitx5Desktop::handleKeyEvent(fcitx::KeyEvent& event) {
    if (replaying_) return;
    auto* ic = event.inputContext();
    if (ic != lastFocused_.get()) focusIn(*ic);
    // A layout switched just before this key is heard first: the key is the new layout's (the
    // switch's queued notice can come after a key that was already waiting, as under load).
    if (std::exchange(inputSourceChanged_, false))
        notifications_.postNow(platform::selectedInputSourcesChangedNotification);
    if (isSecret(*ic)) return;
    auto translated = translator_.key(event.origKey(), event.isRelease());
    if (hold_.isHolding() || awaitingReplay_) {
        // Taken from the stream: the field gets it after the conversion's text and the keys held
        // before it, and the taps hear it then.
        HeldKey key{ic->watch(), event.origKey(), event.isRelease(), translated};
        if (hold_.isHolding()) {
            hold_.take(std::move(key));
        } else {
            awaitingReplay_->push_back(std::move(key));
        }
        event.filterAndAccept();
        return;
    }
    if (!translated) return;
    if (eventSystem_.deliver(*translated)) {
        // The conversion key the user chose is the program's: the field never sees it.
        event.filterAndAccept();
        return;
    }
    // A key press may change the field; a release or a modifier does not. Escape and the like do
    // not either, but counting them too takes a late report of a change a program made (Firefox
    // reports a script's change only after the next key) for the key's.
    if (translated->type() == platform::keyDown) fieldText_.typed();
}

void Fcitx5Desktop::focusIn(fcitx::InputContext& ic) {
    editor_.setTarget(&ic);
    const bool returned = &ic == lastFocused_.get();
    // The same input context coming back keeps the word only when it shows the same field (GTK 4
    // on Wayland leaves and re-enters a field after its first key): on wlroots one input context
    // serves every field and program of a seat.
    const bool sameField = fieldText_.focusIn(ic, returned);
    if (!returned) {
        const bool first = !lastFocused_.isValid() && !workspace_.frontmost();
        lastFocused_ = ic.watch();
        const bool sameProgram = workspace_.frontmost() && *workspace_.frontmost() == ic.program();
        workspace_.focusMovedTo(ic.program());
        if (!first && sameProgram) contextChanged();
    } else if (focusLeft_ && !sameField) {
        FCITX_LOGC(parlivoxLog, Debug) << "Field: the focus came back, maybe to another field";
        contextChanged();
    }
    focusLeft_ = false;
    // Each input context may have an input method of its own.
    inputSourceChangedInTheField();
}

void Fcitx5Desktop::inputSourceChangedInTheField() {
    inputSourceChanged_ = true;
    notifications_.post(platform::selectedInputSourcesChangedNotification);
}

void Fcitx5Desktop::focusOut(fcitx::InputContext& ic) {
    if (&ic != lastFocused_.get()) return;
    focusLeft_ = true;
    fieldText_.focusOut();
    // What was on its way to the field goes nowhere now.
    editor_.setTarget(nullptr);
}

void Fcitx5Desktop::surroundingTextChanged(fcitx::InputContext& ic) {
    // A report halfway through an erase shows text the edits have yet to take away.
    const bool editing = editor_.isEditing() || editor_.isWaitingForErase();
    const auto report = fieldText_.reported(ic);
    editor_.fieldReported(ic);
    if (editing) return;
    if (report == Fcitx5FieldText::Report::changedByItself) {
        FCITX_LOGC(parlivoxLog, Debug) << "Field: changed with no key of the user's";
        contextChanged();
    }
}

void Fcitx5Desktop::contextChanged() { eventSystem_.deliver(platform::Event(platform::leftMouseDown, 0, 0)); }

void Fcitx5Desktop::replay(std::vector<HeldKey> keys) {
    if (awaitingReplay_) {
        awaitingReplay_->insert(awaitingReplay_->end(), keys.begin(), keys.end());
        return;
    }
    // Behind the conversion's last edits, once they have reached the field.
    awaitingReplay_ = std::move(keys);
    runtime_.async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        editor_.afterEdits([this, alive](bool) {
            if (!alive.lock()) return;
            const auto keys = std::move(*awaitingReplay_);
            awaitingReplay_.reset();
            replayNow(keys);
        });
    });
}

void Fcitx5Desktop::replayNow(const std::vector<HeldKey>& keys) {
    for (const auto& held : keys) {
        auto* ic = held.ic.get();
        if (!ic) continue;
        if (!replayCommit_ || replayCommit_->ic.get() != ic) {
            commitReplayed();
            replayCommit_ = ReplayCommit{ic->watch(), {}};
        }
        if (held.event && held.event->type() == platform::keyDown) fieldText_.typed();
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
        // Toolkits apply a forwarded key after a commit that follows it (a held space after the
        // word's letters, which the input method commits: "какдела "), and on Wayland the
        // compositor types it with its own keymap, which may have no key for it (a Cyrillic
        // letter on sway; KWin makes a key of a keysym for GTK only for BackSpace, Return and the
        // arrows): a character goes with the replay's commits, its release with it.
        if (const auto character = characterOf(key); !character.empty()) {
            if (!held.isRelease) ic->commitString(character);
            continue;
        }
        commitReplayed();
        ic->forwardKey(key, held.isRelease);
    }
    commitReplayed();
    wayland_.flush();
}

void Fcitx5Desktop::commitReplayed() {
    if (!replayCommit_) return;
    const auto commit = std::exchange(replayCommit_, std::nullopt);
    auto* ic = commit->ic.get();
    if (!ic || commit->text.empty()) return;
    if (Fcitx5FieldEditor::behindWaylandTextInput(*ic) || !editor_.typedWithKeys()) {
        // One commit: foot drops a commit that reaches it after it told the compositor of its
        // caret again, as it does after each character it shows.
        ic->commitString(commit->text);
        return;
    }
    // The word went as keys (a field that tells nothing of its text over the bus), and a
    // toolkit applies keys after the commits that follow them (Konsole: "при как делавет",
    // "приветкакд  ела"): what follows it goes as keys too.
    for (const auto& character : text::characters(commit->text)) {
        const auto sym = character.scalarCount() == 1 ? fcitx::Key::keySymFromUnicode(character.firstScalar())
                                                      : FcitxKey_None;
        if (sym == FcitxKey_None) {
            ic->commitString(character.utf8());
            continue;
        }
        ic->forwardKey(fcitx::Key(sym), false);
        ic->forwardKey(fcitx::Key(sym), true);
    }
}

}  // namespace parlivox::fcitx5
