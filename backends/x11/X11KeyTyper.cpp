#include "backends/x11/X11KeyTyper.h"

#include "backends/x11/X11Connection.h"
#include "backends/x11/X11Windows.h"
#include "backends/x11/Xcb.h"
#include "backends/xkb/VirtualKeyCodes.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <thread>

namespace parlivox::x11 {

namespace {

template <typename T, void (*Unref)(T*)>
struct Unreffer {
    void operator()(T* pointer) const { Unref(pointer); }
};
using ContextPtr = std::unique_ptr<xkb_context, Unreffer<xkb_context, xkb_context_unref>>;
using KeymapPtr = std::unique_ptr<xkb_keymap, Unreffer<xkb_keymap, xkb_keymap_unref>>;
using StatePtr = std::unique_ptr<xkb_state, Unreffer<xkb_state, xkb_state_unref>>;

/// Keys that never type text for us: modifiers, lock keys and the keypad (whose keys send
/// other sequences than their characters in terminals).
bool isUnsuitable(xkb_keysym_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || (sym >= XKB_KEY_ISO_Lock && sym <= 0xfe13) ||
           sym == XKB_KEY_Mode_switch || sym == XKB_KEY_Num_Lock || (sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_9);
}

xkb_keysym_t firstSym(xkb_keymap* keymap, xkb_keycode_t code) {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

bool isText(char32_t scalar) { return scalar >= 0x20 && scalar != 0x7F && !(scalar >= 0x80 && scalar < 0xA0); }

}  // namespace

struct X11KeyTyper::Keymap {
    ContextPtr context;
    KeymapPtr keymap;
    StatePtr probe;
    std::uint8_t shiftKey = 0;
    std::uint8_t levelThreeKey = 0;
    std::uint8_t controlKey = 0;
    xkb_mod_mask_t shiftMask = 0;
    xkb_mod_mask_t levelThreeMask = 0;
    std::array<std::uint8_t, xkb::virtualKeyCodeLimit> byVirtualCode{};  // 0: no such key
    std::array<xkb_mod_mask_t, 256> modifiersOf{};                       // the real modifiers a key sets
    std::array<bool, 256> unsuitable{};
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::unordered_map<char32_t, Stroke>> strokes;

    /// The real modifiers pressing `code` sets.
    xkb_mod_mask_t pressedMask(xkb_keycode_t code) const {
        StatePtr state(xkb_state_new(keymap.get()));
        if (!state) return 0;
        xkb_state_update_key(state.get(), code, XKB_KEY_DOWN);
        return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    }
};

std::shared_ptr<X11KeyTyper> X11KeyTyper::create(std::unique_ptr<X11Connection> connection, InjectedEvents& injected,
                                                 HeldKeysSource userModifiers, runtime::Runtime& runtime) {
    return std::shared_ptr<X11KeyTyper>(
        new X11KeyTyper(std::move(connection), injected, std::move(userModifiers), runtime));
}

X11KeyTyper::X11KeyTyper(std::unique_ptr<X11Connection> connection, InjectedEvents& injected,
                         HeldKeysSource userModifiers, runtime::Runtime& runtime)
    : connection_(std::move(connection)),
      injected_(injected),
      userModifiers_(std::move(userModifiers)),
      runtime_(runtime) {}

X11KeyTyper::~X11KeyTyper() { restoreSpareKeys(true); }

void X11KeyTyper::keymapChanged() { keymapStale_ = true; }

void X11KeyTyper::loadKeymap() {
    keymapStale_ = false;
    auto loaded = std::make_unique<Keymap>();
    loaded->context.reset(xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection_->get());
    if (!loaded->context || device < 0) return;
    loaded->keymap.reset(
        xkb_x11_keymap_new_from_device(loaded->context.get(), connection_->get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!loaded->keymap) return;
    xkb_keymap* keymap = loaded->keymap.get();
    loaded->probe.reset(xkb_state_new(keymap));
    if (!loaded->probe) return;
    // A binding of ours survives only if the new keymap still has it; one replaced with the rest of
    // the keymap (setxkbmap) is not ours to undo any more.
    std::erase_if(spares_, [&](const Spare& spare) {
        return spare.keysym != 0 && firstSym(keymap, spare.keycode) != spare.keysym;
    });
    std::erase_if(spares_, [&](const Spare& spare) {
        return spare.keysym == 0 && xkb_keymap_num_layouts_for_key(keymap, spare.keycode) != 0;
    });

    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t code = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); code <= last; ++code) {
        const xkb_keysym_t sym = firstSym(keymap, code);
        const auto key = static_cast<std::uint8_t>(code);
        loaded->unsuitable[key] = isUnsuitable(sym);
        if (sym == XKB_KEY_Shift_L || (sym == XKB_KEY_Shift_R && loaded->shiftKey == 0)) loaded->shiftKey = key;
        if (sym == XKB_KEY_Control_L || (sym == XKB_KEY_Control_R && loaded->controlKey == 0)) loaded->controlKey = key;
        if (sym == XKB_KEY_ISO_Level3_Shift && loaded->levelThreeKey == 0) loaded->levelThreeKey = key;
        if (loaded->unsuitable[key]) loaded->modifiersOf[key] = loaded->pressedMask(code);
        // A key with no symbols is free to lend to a character no other key gives.
        if (xkb_keymap_num_layouts_for_key(keymap, code) == 0 &&
            std::none_of(spares_.begin(), spares_.end(), [&](const Spare& s) { return s.keycode == key; }))
            spares_.push_back(Spare{key});
    }
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    loaded->shiftMask = shift == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << shift;
    if (loaded->levelThreeKey != 0) loaded->levelThreeMask = loaded->pressedMask(loaded->levelThreeKey);
    for (const auto& key : xkb::virtualKeys()) {
        const std::string name(key.xkbName);
        const xkb_keycode_t code = xkb_keymap_key_by_name(keymap, name.c_str());
        if (code != XKB_KEYCODE_INVALID && code < 256)
            loaded->byVirtualCode[key.keyCode] = static_cast<std::uint8_t>(code);
    }
    keymap_ = std::move(loaded);
}

X11KeyTyper::ServerState X11KeyTyper::serverState() {
    auto state = own(xcb_xkb_get_state_reply(connection_->get(),
                                             xcb_xkb_get_state(connection_->get(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state) return {};
    return {state->group, state->lockedMods, state->baseMods};
}

void X11KeyTyper::send(std::uint8_t type, std::uint8_t keycode, InjectedEvents::Kind kind) {
    injected_.expect(keycode, type == XCB_KEY_PRESS, kind);
    xcb_test_fake_input(connection_->get(), type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

X11KeyTyper::ModifierChange X11KeyTyper::setModifiers(bool control, bool shift, bool levelThree) {
    ModifierChange change;
    const HeldKeys held = userModifiers_();
    if (held.any()) {
        // Only keys that hold a modifier down now: a key held on a keyboard that is grabbed away
        // from the applications does not, and must not be pressed back afterwards either.
        auto state = serverState();
        xkb_mod_mask_t heldMask = 0;
        for (unsigned key = 0; key < held.size(); ++key) {
            if (!held.test(key) || (keymap_->modifiersOf[key] & state.baseMods) == 0) continue;
            send(XCB_KEY_RELEASE, static_cast<std::uint8_t>(key));
            heldMask |= keymap_->modifiersOf[key];
            change.released.set(key);
        }
        if (change.released.any()) {
            // A key held on a real keyboard stays down whatever XTest says: wait for the user to let go.
            state = serverState();
            const auto deadline = Clock::now() + std::chrono::duration<double>(heldModifierWait);
            const xkb_mod_mask_t stuckAtFirst = state.baseMods & heldMask;
            while ((state.baseMods & heldMask) != 0 && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                state = serverState();
            }
            // Only keys the release did let go of are put back afterwards; the others were never ours to press.
            for (unsigned key = 0; key < held.size(); ++key)
                if (change.released.test(key) && (keymap_->modifiersOf[key] & stuckAtFirst) != 0)
                    change.released.reset(key);
        }
    }
    auto press = [&](bool wanted, std::uint8_t key) {
        if (!wanted || key == 0) return;
        send(XCB_KEY_PRESS, key);
        change.pressed.push_back(key);
    };
    press(control, keymap_->controlKey);
    press(shift, keymap_->shiftKey);
    press(levelThree, keymap_->levelThreeKey);
    return change;
}

void X11KeyTyper::undo(const ModifierChange& change) {
    for (auto key = change.pressed.rbegin(); key != change.pressed.rend(); ++key) send(XCB_KEY_RELEASE, *key);
    if (change.released.none()) return;
    // Only what the user still holds goes back down.
    const HeldKeys stillHeld = userModifiers_() & change.released;
    for (unsigned key = 0; key < stillHeld.size(); ++key)
        if (stillHeld.test(key)) send(XCB_KEY_PRESS, static_cast<std::uint8_t>(key));
}

void X11KeyTyper::post(const platform::Event& event) {
    std::lock_guard lock(mutex_);
    if (keymapStale_) loadKeymap();
    if (!keymap_) return;
    if (event.type() == platform::keyDown) {
        keyDown(event);
    } else if (event.type() == platform::keyUp) {
        keyUp(event);
    }
    connection_->flush();
}

void X11KeyTyper::replay(const std::vector<std::pair<std::uint8_t, bool>>& keys) {
    std::lock_guard lock(mutex_);
    for (const auto& [keycode, pressed] : keys)
        send(pressed ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, InjectedEvents::Kind::heldByUser);
    connection_->flush();
}

void X11KeyTyper::keyDown(const platform::Event& event) {
    const auto keyCode = static_cast<std::uint16_t>(event.integerValueField(platform::keyboardEventKeycode));
    if (!event.unicodeString().empty()) {
        typeText(event.unicodeString());
        textKeyDown_ = keyCode;
        return;
    }
    namespace F = platform::EventFlags;
    const bool control = (event.flags() & (F::command | F::control)) != 0;
    ShortcutDown down{0, {}, false};
    if (keyCode < xkb::virtualKeyCodeLimit) down.keycode = keymap_->byVirtualCode[keyCode];
    if (down.keycode == 0) return;
    if (control && refusesShortcut(down.keycode)) {
        down.refused = true;
    } else {
        down.modifiers = setModifiers(control, (event.flags() & F::shift) != 0, (event.flags() & F::option) != 0);
        send(XCB_KEY_PRESS, down.keycode);
    }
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
    if (down.refused) return;
    send(XCB_KEY_RELEASE, down.keycode);
    undo(down.modifiers);
}

bool X11KeyTyper::refusesShortcut(std::uint8_t keycode) {
    const auto owner = focusedOwner(*connection_);
    if (!owner || !isTerminal(*owner)) return false;
    char name[64] = "?";
    xkb_keysym_get_name(xkb_keysym_to_upper(firstSym(keymap_->keymap.get(), keycode)), name, sizeof name);
    Logger::shared().log(std::string("Terminal: not sending Ctrl+") + name + " to '" +
                         (owner->className.empty() ? owner->instance : owner->className) + "'");
    return true;
}

void X11KeyTyper::typeText(const std::u16string& units) {
    const auto state = serverState();
    for (const auto& character : text::characters(text::fromUtf16(units))) {
        const std::u16string normalized = text::toUtf16(character.normalized());
        for (std::size_t i = 0; i < normalized.size(); ++i) {
            char32_t scalar = normalized[i];
            if (scalar >= 0xD800 && scalar <= 0xDBFF && i + 1 < normalized.size()) {
                scalar = 0x10000 + ((scalar - 0xD800) << 10) + (normalized[++i] - 0xDC00);
            }
            typeScalar(scalar, state.group, state.lockedMods);
        }
    }
}

void X11KeyTyper::typeScalar(char32_t scalar, std::uint32_t group, std::uint32_t lockedMods) {
    std::optional<Stroke> stroke;
    if (scalar == U'\n' || scalar == U'\r') {
        if (const auto key = keymap_->byVirtualCode[platform::KeyCodes::returnKey]) stroke = Stroke{key, false, false};
    } else {
        stroke = strokeFor(scalar, group, lockedMods);
    }
    if (!stroke) {
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(scalar);
        const auto spare = keysym != XKB_KEY_NoSymbol ? spareKeyFor(keysym) : std::nullopt;
        if (!spare) return;
        stroke = Stroke{*spare, false, false};
    }
    const auto change = setModifiers(false, stroke->shift, stroke->levelThree);
    send(XCB_KEY_PRESS, stroke->keycode);
    send(XCB_KEY_RELEASE, stroke->keycode);
    undo(change);
}

std::optional<X11KeyTyper::Stroke> X11KeyTyper::strokeFor(char32_t scalar, std::uint32_t group,
                                                          std::uint32_t lockedMods) {
    auto [table, fresh] = keymap_->strokes.try_emplace({group, lockedMods});
    if (fresh) {
        xkb_keymap* keymap = keymap_->keymap.get();
        xkb_state* probe = keymap_->probe.get();
        const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
        // Plain keys first, then Shift, then the level-3 shift: the fewest modifiers win.
        for (const auto& [shift, levelThree] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            if (levelThree && keymap_->levelThreeKey == 0) continue;
            const xkb_mod_mask_t depressed =
                (shift ? keymap_->shiftMask : 0) | (levelThree ? keymap_->levelThreeMask : 0);
            xkb_state_update_mask(probe, depressed, 0, lockedMods, 0, 0, group);
            for (xkb_keycode_t code = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); code <= last;
                 ++code) {
                const auto key = static_cast<std::uint8_t>(code);
                if (keymap_->unsuitable[key] ||
                    std::any_of(spares_.begin(), spares_.end(), [&](const Spare& s) { return s.keycode == key; }))
                    continue;
                const char32_t typed = xkb_keysym_to_utf32(xkb_state_key_get_one_sym(probe, code));
                if (isText(typed)) table->second.try_emplace(typed, Stroke{key, shift, levelThree});
            }
        }
    }
    const auto found = table->second.find(scalar);
    if (found == table->second.end()) return std::nullopt;
    return found->second;
}

std::optional<std::uint8_t> X11KeyTyper::spareKeyFor(std::uint32_t keysym) {
    if (spares_.empty()) return std::nullopt;
    const auto now = Clock::now();
    for (auto& spare : spares_) {
        if (spare.keysym == keysym) {
            spare.lastUse = now;
            return spare.keycode;
        }
    }
    // A free key, else the one unused longest; that one may have to wait until the application has
    // read its binding.
    auto chosen = std::find_if(spares_.begin(), spares_.end(), [](const Spare& s) { return s.keysym == 0; });
    if (chosen == spares_.end()) {
        chosen = std::min_element(spares_.begin(), spares_.end(),
                                  [](const Spare& a, const Spare& b) { return a.lastUse < b.lastUse; });
        const auto readable = chosen->lastUse + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(spareKeyHoldTime));
        if (readable > now) {
            connection_->flush();
            std::this_thread::sleep_until(readable);
        }
    }
    bind(*chosen, keysym);
    chosen->lastUse = Clock::now();
    scheduleRestore();
    return chosen->keycode;
}

void X11KeyTyper::bind(Spare& spare, std::uint32_t keysym) {
    // Both levels alike: Shift or Caps Lock must not change the character.
    const std::array<xcb_keysym_t, 2> keysyms{keysym, keysym};
    xcb_change_keyboard_mapping(connection_->get(), 1, spare.keycode, 2, keysyms.data());
    spare.keysym = keysym;
}

void X11KeyTyper::scheduleRestore() {
    if (restoreScheduled_) return;
    restoreScheduled_ = true;
    std::weak_ptr<X11KeyTyper> weak = weak_from_this();
    runtime_.asyncAfter(spareKeyHoldTime, [weak] {
        if (auto self = weak.lock()) self->restoreSpareKeys();
    });
}

void X11KeyTyper::restoreSpareKeys(bool all) {
    std::lock_guard lock(mutex_);
    restoreScheduled_ = false;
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

std::size_t X11KeyTyper::boundSpareKeys() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(spares_.begin(), spares_.end(), [](const Spare& s) { return s.keysym != 0; }));
}

}  // namespace parlivox::x11
