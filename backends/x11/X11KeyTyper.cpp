// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11KeyTyper.h"

#include "backends/x11/KeymapChange.h"
#include "backends/x11/Xcb.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <future>
#include <thread>

namespace parlivox::x11 {

namespace {

std::u16string utf16Of(char32_t scalar) {
    if (scalar < 0x10000) return std::u16string(1, static_cast<char16_t>(scalar));
    const char32_t offset = scalar - 0x10000;
    return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

/// A button press that can move the caret: not the wheel's.
bool isClick(const xcb_generic_event_t& event, std::uint8_t xinput) {
    if ((event.response_type & 0x7F) != XCB_GE_GENERIC) return false;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != xinput || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS) return false;
    const auto button = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail;
    return button < 4 || button > 7;
}

bool isText(char32_t scalar) { return scalar >= 0x20 && scalar != 0x7F && !(scalar >= 0x80 && scalar < 0xA0); }

/// A Delete press or release of the engine's erase.
bool isErase(const platform::Event& event) {
    return event.unicodeString().empty() &&
           event.integerValueField(platform::keyboardEventKeycode) == platform::KeyCodes::deleteKey &&
           (event.flags() & (platform::EventFlags::command | platform::EventFlags::control)) == 0;
}

}  // namespace

std::shared_ptr<X11KeyTyper> X11KeyTyper::create(Parts parts) {
    return std::shared_ptr<X11KeyTyper>(new X11KeyTyper(std::move(parts)));
}

X11KeyTyper::X11KeyTyper(Parts parts)
    : connection_(std::move(parts.connection)),
      injected_(parts.injected),
      held_(parts.held),
      sync_(parts.sync),
      keyboard_(parts.keyboard),
      readerWindow_(parts.readerWindow),
      runtime_(parts.runtime),
      queue_(runtime_.serialQueue(queueLabel)) {}

X11KeyTyper::~X11KeyTyper() = default;

void X11KeyTyper::onQueue(std::function<void(X11KeyTyper&)> work) {
    queue_->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

bool X11KeyTyper::post(const platform::Event& event) {
    if (stopped_) return false;
    // Only an erase can be refused here, and only that is waited for: the main thread never waits
    // for the typing, and the rest goes out in the order posted, paced by whoever posts it.
    if (runtime_.isMainThread() || !(isErase(event) && event.type() == platform::keyDown)) {
        onQueue([event](X11KeyTyper& self) { self.send(event); });
        return true;
    }
    auto sent = std::make_shared<std::promise<bool>>();
    auto answer = sent->get_future();
    queue_->async([weak = weak_from_this(), event, sent] {
        auto self = weak.lock();
        sent->set_value(self && self->send(event));
    });
    return answer.get();
}

void X11KeyTyper::whenOutputDone(std::function<void(bool sent)> done) {
    queue_->async([weak = weak_from_this(), done = std::move(done)]() mutable {
        auto self = weak.lock();
        // What came after the last key's check and before the key could have spoiled the output too.
        if (self && self->eraseChecked_) self->mayGoOn(true, true);
        const bool sent = self && !self->interrupted_ && !self->spoiled_;
        auto& runtime = self ? self->runtime_ : runtime::Runtime::shared();
        runtime.async([done = std::move(done), sent] { done(sent); });
    });
}

void X11KeyTyper::hold(std::uint32_t number) {
    onQueue([number](X11KeyTyper& self) { self.holdKeyboards(number); });
}

void X11KeyTyper::release() {
    onQueue([](X11KeyTyper& self) { self.releaseKeyboards(); });
}

void X11KeyTyper::shutDown() {
    if (stopped_.exchange(true)) return;
    std::promise<void> done;
    onQueue([&done](X11KeyTyper& self) {
        self.releaseKeyboards();
        self.restoreSpareKeys(true);
        self.connection_->flush();
        done.set_value();
    });
    done.get_future().wait();
}

std::size_t X11KeyTyper::boundSpareKeys() {
    std::promise<std::size_t> count;
    onQueue([&count](X11KeyTyper& self) {
        count.set_value(static_cast<std::size_t>(
            std::count_if(self.spares_.begin(), self.spares_.end(), [](const Spare& s) { return s.keysym != 0; })));
    });
    return count.get_future().get();
}

void X11KeyTyper::refreshKeymap() {
    auto [current, generation] = keyboard_.keymapAndGeneration();
    // One read here since is newer than the reader's.
    if (current == keymap_ || generation < keymapGeneration_) return;
    useKeymap(std::move(current), generation);
}

void X11KeyTyper::readKeymapIfBehind() {
    const auto generation = keyboard_.keymapChangesSeen();
    if (generation > keymapGeneration_) readKeymap(generation);
}

void X11KeyTyper::readKeymap(std::uint64_t generation) {
    try {
        useKeymap(X11Keymap::fromServer(*connection_), generation);
    } catch (const X11Error&) {
        // The reader's, when it comes.
    }
}

void X11KeyTyper::useKeymap(std::shared_ptr<const X11Keymap> keymap, std::uint64_t generation) {
    keymap_ = std::move(keymap);
    keymapGeneration_ = generation;
    // A binding of ours survives only if the new keymap still has it; one replaced with the rest of
    // the keymap (setxkbmap) is not ours to undo any more. Every key without symbols is free.
    std::erase_if(spares_, [&](const Spare& spare) {
        const std::uint32_t now = keymap_->firstKeysym(spare.keycode);
        return spare.keysym != 0 ? now != spare.keysym : now != 0;
    });
    for (unsigned key = 8; key < 256; ++key) {
        const auto code = static_cast<std::uint8_t>(key);
        if (keymap_->firstKeysym(code) == 0 &&
            std::none_of(spares_.begin(), spares_.end(), [&](const Spare& s) { return s.keycode == code; }))
            spares_.push_back(Spare{code});
    }
}

X11KeyTyper::ServerState X11KeyTyper::serverState() {
    auto state = own(xcb_xkb_get_state_reply(connection_->get(),
                                             xcb_xkb_get_state(connection_->get(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state) return {};
    return {state->group, state->lockedMods, state->baseMods};
}

void X11KeyTyper::press(std::uint8_t type, std::uint8_t keycode, InjectedEvents::Kind kind) {
    injected_.expect(keycode, type == XCB_KEY_PRESS, kind);
    xcb_test_fake_input(connection_->get(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool X11KeyTyper::syncWithReader() { return sync_.waitFor(tellReader(ReaderMessage::mark), readerWait); }

std::uint32_t X11KeyTyper::tellReader(ReaderMessage kind, std::uint32_t detail) {
    const std::uint32_t mark = sync_.nextMark();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = readerWindow_;
    message.type = connection_->atom(readerMessageType);
    message.data.data32[0] = static_cast<std::uint32_t>(kind);
    message.data.data32[1] = mark;
    message.data.data32[2] = detail;
    // No event mask: the window's own client, the reader, gets it.
    xcb_send_event(connection_->get(), 0, readerWindow_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    connection_->flush();
    return mark;
}

bool X11KeyTyper::send(const platform::Event& event) {
    refreshKeymap();
    if (!keymap_) return false;
    const bool down = event.type() == platform::keyDown;
    if (isErase(event) && down && holding_ && !eraseChecked_) {
        if (!mayErase()) return false;
        // The press is handled within its request, so nothing can come between the check and it.
        // The server is not kept for the rest: some applications (LibreOffice) lose keys sent
        // while it is grabbed, and every key after this one is checked instead.
        keyDown(event);
        xcb_ungrab_server(connection_->get());
        connection_->flush();
        erasing_ = true;
        return true;
    }
    if (holding_ && eraseChecked_ && down) {
        // A conversion's output: each key looked at first. Between the erase and the word,
        // another program's keys only come before the word.
        const bool text = !event.unicodeString().empty();
        if (!mayGoOn(erasing_ && text, false)) return false;
        erasing_ = !text && isErase(event);
    }
    if (down) {
        keyDown(event);
    } else if (event.type() == platform::keyUp) {
        keyUp(event);
    }
    connection_->flush();
    return true;
}

bool X11KeyTyper::mayErase() {
    // With the server grabbed no other client's synthetic keys can come before the erase; the
    // reader, once at the mark, has seen every one that came before.
    xcb_grab_server(connection_->get());
    watchOutput(true);
    if (!syncWithReader() || held_.foreignInputCount() != 0) {
        watchOutput(false);
        xcb_ungrab_server(connection_->get());
        connection_->flush();
        return false;
    }
    // A keymap that changed just before is read now, while nobody can change it again.
    readKeymapIfBehind();
    keymapAtErase_ = keymapGeneration_;
    foreignAllowed_ = 0;
    eraseChecked_ = true;
    interrupted_ = spoiled_ = false;
    return true;
}

void X11KeyTyper::watchOutput(bool watch) {
    xcb_connection_t* connection = connection_->get();
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } buttons{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, watch ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS} : 0u};
    xcb_input_xi_select_events(connection, connection_->root(), 1, &buttons.head);
    constexpr std::uint16_t keymapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                       XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
                                       XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, keymapEvents, watch ? 0 : keymapEvents,
                          watch ? keymapEvents : 0, watch ? mapParts : 0, watch ? mapParts : 0, nullptr);
    auto focus = own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    focusAtErase_ = focus ? focus->focus : XCB_NONE;
    // What came before is the reader's to tell.
    while (auto event = own(xcb_poll_for_event(connection))) {
    }
}

bool X11KeyTyper::mayGoOn(bool betweenParts, bool last) {
    if (interrupted_) return false;
    // Once the reply has come, every event the server made before it has come too: a click it
    // took before this key would go, a new keymap, and where the focus is. Another program's
    // keys are the reader's to see: at once as a rule, and for certain at a mark, which the end
    // of the output waits for.
    xcb_connection_t* connection = connection_->get();
    auto focus = own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    bool moved = !focus || focus->focus != focusAtErase_;
    bool newKeymap = keyboard_.keymapChangesSeen() > keymapAtErase_;
    while (auto event = own(xcb_poll_for_event(connection))) {
        moved = moved || isClick(*event, connection_->xinputOpcode());
        newKeymap = newKeymap || changesKeymap(*event, connection_->xkbFirstEvent(), *keymap_);
    }
    const bool synced = !last || syncWithReader();
    const auto foreign = held_.foreignInputCount();
    // Keys of another program that came after every one of ours split nothing where one part of
    // the output ends and the next begins (the word after its erase, or the end).
    if (betweenParts) foreignAllowed_ = foreign;
    const bool foreignAmid = held_.foreignInputAmidProgramKeys() != 0 || foreign > foreignAllowed_;
    const char* stop = nullptr;
    if (moved || !synced) {
        stop = "X11: the caret or the focus moved during the conversion; the rest is not typed";
    } else if (newKeymap) {
        // The letters already typed were the old keymap's keys, the rest would be the new one's.
        stop = "X11: the keymap changed during the conversion; the rest is not typed";
    } else if (foreignAmid && erasing_ && !betweenParts) {
        // The rest of the erase would take what the other program typed instead of the word.
        stop = "X11: another program typed during the conversion's erase; the rest is not typed";
    } else if (foreignAmid && !spoiled_) {
        // Inside the word: the rest still goes, nothing is lost, but the word is not whole.
        spoiled_ = true;
        Logger::shared().log("X11: another program typed amid the conversion's word");
    }
    if (!stop) return true;
    interrupted_ = true;
    Logger::shared().log(stop);
    return false;
}

void X11KeyTyper::letGoOfKeysTheHoldKeeps() {
    // A key pressed just before the hold took effect stays down for the master keyboard until the
    // hold ends, as its release is held back, and the master drops a press of a key it has down:
    // the erase, the word or the keys typed again would lose that key's every press, and the
    // server would go on repeating it into the field. Its release now ends both.
    pressedBefore_.clear();
    const auto down = keyboard_.masterKeysDown();
    for (unsigned key = 0; key < down.size(); ++key) {
        const auto code = static_cast<std::uint8_t>(key);
        if (down[key].device == 0 || !held_.isRecording(down[key].device) ||
            keymap_->modifierRole(code) != ModifierRole::none)
            continue;
        press(XCB_KEY_RELEASE, code);
        pressedBefore_.push_back({code, down[key].pressTime, down[key].repeats});
    }
    connection_->flush();
}

std::bitset<256> X11KeyTyper::repeatingKeys() const {
    std::bitset<256> repeating;
    for (unsigned key = 0; key < repeating.size(); ++key)
        repeating.set(key, keymap_->modifierRole(static_cast<std::uint8_t>(key)) == ModifierRole::none);
    return repeating;
}

X11KeyTyper::ModifierChange X11KeyTyper::setModifiers(bool control, bool shift, bool levelThree) {
    ModifierChange change;
    const HeldKeys held = keyboard_.userModifiers();
    if (held.any()) {
        // Only keys that hold a modifier down now: a key held on a keyboard that is grabbed away
        // from the applications does not, and must not be pressed back afterwards either.
        auto state = serverState();
        std::uint32_t heldMask = 0;
        for (unsigned key = 0; key < held.size(); ++key) {
            const auto code = static_cast<std::uint8_t>(key);
            if (!held.test(key) || (keymap_->modifiersOf(code) & state.baseMods) == 0) continue;
            press(XCB_KEY_RELEASE, code);
            heldMask |= keymap_->modifiersOf(code);
            change.released.set(key);
        }
        if (change.released.any()) {
            // A key held on a real keyboard stays down whatever XTest says: wait for the user to let go.
            state = serverState();
            const auto deadline = Clock::now() + std::chrono::duration<double>(heldModifierWait);
            const std::uint32_t stuckAtFirst = state.baseMods & heldMask;
            while ((state.baseMods & heldMask) != 0 && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                state = serverState();
            }
            // Only keys the release did let go of are put back afterwards; the others were never ours to press.
            for (unsigned key = 0; key < held.size(); ++key)
                if (change.released.test(key) && (keymap_->modifiersOf(static_cast<std::uint8_t>(key)) & stuckAtFirst))
                    change.released.reset(key);
        }
    }
    auto pressModifier = [&](bool wanted, std::uint8_t key) {
        if (!wanted || key == 0) return;
        press(XCB_KEY_PRESS, key);
        change.pressed.push_back(key);
    };
    pressModifier(control, keymap_->controlKey());
    pressModifier(shift, keymap_->shiftKey());
    pressModifier(levelThree, keymap_->levelThreeKey());
    return change;
}

void X11KeyTyper::undo(const ModifierChange& change) {
    for (auto key = change.pressed.rbegin(); key != change.pressed.rend(); ++key) press(XCB_KEY_RELEASE, *key);
    if (change.released.none()) return;
    // Only what the user still holds goes back down.
    const HeldKeys stillHeld = keyboard_.userModifiers() & change.released;
    for (unsigned key = 0; key < stillHeld.size(); ++key)
        if (stillHeld.test(key)) press(XCB_KEY_PRESS, static_cast<std::uint8_t>(key));
}

void X11KeyTyper::keyDown(const platform::Event& event) {
    const auto keyCode = static_cast<std::uint16_t>(event.integerValueField(platform::keyboardEventKeycode));
    if (!event.unicodeString().empty()) {
        typeText(event.unicodeString());
        textKeyDown_ = keyCode;
        return;
    }
    namespace F = platform::EventFlags;
    ShortcutDown down{keymap_->keycodeOf(keyCode), {}};
    if (down.keycode == 0) return;
    down.modifiers = setModifiers((event.flags() & (F::command | F::control)) != 0, (event.flags() & F::shift) != 0,
                                  (event.flags() & F::option) != 0);
    press(XCB_KEY_PRESS, down.keycode);
    shortcutsDown_[keyCode] = std::move(down);
}

void X11KeyTyper::keyUp(const platform::Event& event) {
    const auto keyCode = static_cast<std::uint16_t>(event.integerValueField(platform::keyboardEventKeycode));
    if (textKeyDown_ == keyCode && event.unicodeString().empty()) {
        // The characters went out whole with their key-down.
        textKeyDown_.reset();
        return;
    }
    const auto found = shortcutsDown_.find(keyCode);
    if (found == shortcutsDown_.end()) return;
    const ShortcutDown down = std::move(found->second);
    shortcutsDown_.erase(found);
    press(XCB_KEY_RELEASE, down.keycode);
    undo(down.modifiers);
}

void X11KeyTyper::typeText(const std::u16string& units) {
    // As the reader last heard it: no round trip to the server for each character.
    const auto locks = keyboard_.locks();
    const ServerState state{locks.group, locks.modifiers, 0};
    for (const auto& character : text::characters(text::fromUtf16(units))) {
        const std::u16string normalized = text::toUtf16(character.normalized());
        for (std::size_t i = 0; i < normalized.size(); ++i) {
            char32_t scalar = normalized[i];
            if (scalar >= 0xD800 && scalar <= 0xDBFF && i + 1 < normalized.size()) {
                scalar = 0x10000 + ((scalar - 0xD800) << 10) + (normalized[++i] - 0xDC00);
            }
            typeScalar(scalar, state);
        }
    }
}

void X11KeyTyper::typeScalar(char32_t scalar, const ServerState& state) {
    std::uint8_t keycode = 0;
    bool shift = false;
    bool levelThree = false;
    if (scalar == U'\n' || scalar == U'\r') {
        keycode = keymap_->keycodeOf(platform::KeyCodes::returnKey);
    } else if (isText(scalar) && state.group < keymap_->groups().size()) {
        const auto& layout = keymap_->groups()[state.group].layoutData;
        const auto stroke =
            layout->keyStrokeFor(text::fromUtf16(utf16Of(scalar)), (state.lockedMods & XCB_MOD_MASK_LOCK) != 0);
        // A dead key would wait for the next key and join it.
        if (stroke && !stroke->deadKey) {
            keycode = keymap_->keycodeOf(stroke->keyCode);
            shift = (stroke->modifiers & 2) != 0;
            levelThree = (stroke->modifiers & 8) != 0;
            if (levelThree && keymap_->levelThreeKey() == 0) keycode = 0;
        }
    }
    if (keycode == 0) {
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(scalar);
        const auto spare = keysym != XKB_KEY_NoSymbol ? spareKeyFor(keysym) : std::nullopt;
        if (!spare) return;
        keycode = *spare;
        shift = levelThree = false;
    }
    const auto change = setModifiers(false, shift, levelThree);
    press(XCB_KEY_PRESS, keycode);
    press(XCB_KEY_RELEASE, keycode);
    undo(change);
}

std::optional<std::uint8_t> X11KeyTyper::spareKeyFor(std::uint32_t keysym) {
    if (spares_.empty()) return std::nullopt;
    const auto now = Clock::now();
    for (auto& spare : spares_) {
        if (spare.keysym == keysym) {
            spare.lastUse = now;
            scheduleRestore();
            return spare.keycode;
        }
    }
    // A free key, else the one unused longest: an application that has not read that one's
    // binding yet would type the new character for it, so there are many before one is reused.
    auto chosen = std::find_if(spares_.begin(), spares_.end(), [](const Spare& s) { return s.keysym == 0; });
    if (chosen == spares_.end())
        chosen = std::min_element(spares_.begin(), spares_.end(),
                                  [](const Spare& a, const Spare& b) { return a.lastUse < b.lastUse; });
    bindSpare(*chosen, keysym);
    chosen->lastUse = now;
    scheduleRestore();
    return chosen->keycode;
}

void X11KeyTyper::bindSpare(Spare& spare, std::uint32_t keysym) {
    // Both levels alike: Shift or Caps Lock must not change the character.
    const std::array<xcb_keysym_t, 2> keysyms{keysym, keysym};
    xcb_change_keyboard_mapping(connection_->get(), 1, spare.keycode, 2, keysyms.data());
    spare.keysym = keysym;
}

void X11KeyTyper::scheduleRestore() {
    runtime_.async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->restoreScheduled_) return;
        self->restoreScheduled_ = true;
        self->runtime_.asyncAfter(spareKeyHoldTime, [weak] {
            auto typer = weak.lock();
            if (!typer) return;
            typer->restoreScheduled_ = false;
            typer->onQueue([](X11KeyTyper& self) { self.restoreSpareKeys(false); });
        });
    });
}

void X11KeyTyper::restoreSpareKeys(bool all) {
    const auto now = Clock::now();
    const auto hold = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(spareKeyHoldTime));
    bool pending = false;
    for (auto& spare : spares_) {
        if (spare.keysym == 0) continue;
        if (!all && now - spare.lastUse < hold) {
            pending = true;
            continue;
        }
        const std::array<xcb_keysym_t, 2> none{XKB_KEY_NoSymbol, XKB_KEY_NoSymbol};
        xcb_change_keyboard_mapping(connection_->get(), 1, spare.keycode, 2, none.data());
        spare.keysym = 0;
    }
    connection_->flush();
    if (pending) scheduleRestore();
}

void X11KeyTyper::holdKeyboards(std::uint32_t number) {
    if (holding_) return;
    refreshKeymap();
    holding_ = true;
    eraseChecked_ = false;
    std::vector<std::uint16_t> keyboards;
    for (const auto& [device, slaveKeyboard, xtest] : connection_->inputDevices()) {
        // The program's own typing goes through XTEST: held, it would never reach the application.
        if (slaveKeyboard && !xtest) keyboards.push_back(device);
    }
    // Recording first: a key of a grabbed keyboard comes only once, as the device's own.
    held_.startRecording(keyboards);
    xcb_connection_t* connection = connection_->get();
    for (const auto device : keyboards) {
        // No events asked for: the keys are recorded from the raw events every client may see.
        const std::uint32_t noEvents = 0;
        auto reply = own(xcb_input_xi_grab_device_reply(
            connection,
            xcb_input_xi_grab_device(connection, connection_->root(), XCB_CURRENT_TIME, XCB_NONE, device,
                                     XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                     XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &noEvents),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) grabbed_.push_back(device);
    }
    // The reader tells the main thread when it gets there; by then it has seen every key that
    // reached the master before the grabs.
    const auto mark = tellReader(ReaderMessage::holdStarted, number);
    if (sync_.waitFor(mark, readerWait)) letGoOfKeysTheHoldKeeps();
    if (!keyboards.empty()) switchToXTest();
}

void X11KeyTyper::switchToXTest() {
    // The master keyboard tells every application of a new keyboard when its keys start coming
    // from another device, and they read its keymap again. From here on they come from XTest:
    // the applications read it now, not at the first erase, which goes with the server grabbed,
    // when they could not. A release of a key that is up changes nothing else.
    const auto unused = std::find_if(spares_.begin(), spares_.end(), [](const Spare& s) { return s.keysym == 0; });
    if (unused == spares_.end()) return;
    press(XCB_KEY_RELEASE, unused->keycode);
    connection_->flush();
}

void X11KeyTyper::releaseKeyboards() {
    if (eraseChecked_) watchOutput(false);
    eraseChecked_ = false;
    if (!holding_) return;
    holding_ = false;
    // A key still down would lose its repeats, and the keys typed after it their place: the
    // keyboards stay held until every key is up again, for a while at most.
    held_.waitUntilKeysUp(Clock::now() +
                          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(heldKeyWait)));
    HeldKeyReplay replay(keyboard_.repeatControls(), repeatingKeys(), pressedBefore_);
    pressedBefore_.clear();
    // The keys held so far go out first, while the keyboards are still held, so that none typed
    // meanwhile overtakes them; a few rounds catch up with a user still typing.
    for (int round = 0; round < 8; ++round) {
        if (!syncWithReader()) break;
        const auto keys = held_.take();
        if (keys.empty()) break;
        typeAgain(replay.replay(keys));
    }
    xcb_connection_t* connection = connection_->get();
    for (const auto device : grabbed_) xcb_input_xi_ungrab_device(connection, XCB_CURRENT_TIME, device);
    grabbed_.clear();
    // What came between the last round and the ungrab; the recording ends only here, in this
    // queue's order, so a hold that follows at once never loses its first keys to this one's end.
    syncWithReader();
    typeAgain(replay.replay(held_.take()));
    typeAgain(replay.finish());
    held_.stopRecording();
}

void X11KeyTyper::typeAgain(const std::vector<HeldKeyReplay::Stroke>& strokes) {
    for (const auto& stroke : strokes)
        press(stroke.pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, stroke.keycode, InjectedEvents::Kind::heldByUser);
    connection_->flush();
}

}  // namespace parlivox::x11
