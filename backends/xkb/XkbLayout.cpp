// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbLayout.h"

#include "backends/xkb/DeadKeys.h"
#include "backends/xkb/XkbHandles.h"
#include "platform/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

namespace parlivox::xkb {

namespace {

constexpr const char* rules = "evdev";
constexpr const char* model = "pc105";
constexpr const char* options = "lv3:ralt_switch";

/// Appends one scalar as UTF-16; false when it does not fit.
bool append(XkbLayoutData::Translation& out, char32_t scalar) {
    const std::size_t needed = scalar > 0xFFFF ? 2 : 1;
    if (out.length + needed > out.units.size()) return false;
    if (needed == 2) {
        const char32_t v = scalar - 0x10000;
        out.units[out.length++] = static_cast<char16_t>(0xD800 + (v >> 10));
        out.units[out.length++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
        out.units[out.length++] = static_cast<char16_t>(scalar);
    }
    return true;
}

/// One compiler for the process: an xkb context is not safe to share between threads unguarded,
/// and its error messages are collected for the exception.
class Compiler {
public:
    static Compiler& shared() {
        static Compiler compiler;
        return compiler;
    }

    /// Compiles a keymap and hands it to `use`, all under the lock: the keymap shares the
    /// context, whose reference count is not thread-safe, and is released before the lock is.
    template <typename Compile, typename Use>
    auto withKeymap(Compile&& compile, Use&& use) {
        std::lock_guard lock(mutex_);
        messages_.clear();
        KeymapPtr keymap(compile(context_.get()));
        return use(keymap.get(), messages_);
    }

private:
    Compiler() {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        if (!context_) throw LayoutError("XKB: cannot create a context");
        xkb_context_set_user_data(context_.get(), this);
        xkb_context_set_log_level(context_.get(), XKB_LOG_LEVEL_ERROR);
        xkb_context_set_log_fn(context_.get(), &Compiler::collect);
    }

    static void collect(xkb_context* context, xkb_log_level, const char* format, va_list args) {
        auto* self = static_cast<Compiler*>(xkb_context_get_user_data(context));
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        // The first message names the cause; the rest only tell how the compilation gave up.
        if (!self->messages_.empty()) return;
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        self->messages_ = text;
    }

    std::mutex mutex_;
    ContextPtr context_;
    std::string messages_;
};

std::string describe(const std::string& errors) { return errors.empty() ? std::string() : ": " + errors; }

/// "us" -> {"us", ""}, "us(dvorak)" -> {"us", "dvorak"}; none for anything else, such as the
/// separators and merge operators of XKB rules ("us,ru", "us+ru", "us|ru", "us:2").
std::optional<std::pair<std::string, std::string>> splitLayoutName(const std::string& name) {
    constexpr const char* notInNames = "(),+|: ";
    const auto open = name.find('(');
    if (open == std::string::npos) {
        if (name.empty() || name.find_first_of(notInNames) != std::string::npos) return std::nullopt;
        return std::pair{name, std::string()};
    }
    if (open == 0 || name.back() != ')' || open + 2 >= name.size()) return std::nullopt;
    std::string layout = name.substr(0, open);
    std::string variant = name.substr(open + 1, name.size() - open - 2);
    if (layout.find_first_of(notInNames) != std::string::npos || variant.find_first_of(notInNames) != std::string::npos)
        return std::nullopt;
    return std::pair{layout, variant};
}

}  // namespace

struct XkbLayoutData::Compiled {
    xkb_keymap* keymap;
    xkb_layout_index_t group = 0;
};

namespace {

/// The real modifiers that the level-3 shift key sets, found by pressing that key.
xkb_mod_mask_t levelThreeMask(xkb_keymap* keymap) {
    xkb_mod_mask_t mask = 0;
    xkb_keymap_key_for_each(
        keymap,
        [](xkb_keymap* km, xkb_keycode_t key, void* data) {
            auto& found = *static_cast<xkb_mod_mask_t*>(data);
            if (found != 0) return;
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(km, key, 0, 0, &syms);
            for (int i = 0; i < count; ++i) {
                if (syms[i] != XKB_KEY_ISO_Level3_Shift) continue;
                StatePtr state(xkb_state_new(km));
                if (!state) return;
                xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
                found = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
                return;
            }
        },
        &mask);
    return mask;
}

bool isKeypadKey(std::uint16_t keyCode) {
    const auto& keypad = platform::KeyCodes::keypadCharacterKeys;
    return std::find(keypad.begin(), keypad.end(), keyCode) != keypad.end();
}

xkb_mod_mask_t modMask(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << index;
}

XkbLayoutData::Translation translate(xkb_state* state, xkb_keycode_t key) {
    XkbLayoutData::Translation out;
    // The one-keysym query applies the Caps Lock capitalisation the layout asks for.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
    out.keysym = sym;
    if (sym == XKB_KEY_NoSymbol) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_state_key_get_syms(state, key, &syms) > 1) {
            char utf8[64];
            const int size = xkb_state_key_get_utf8(state, key, utf8, sizeof utf8);
            if (size > 0) out.appendUtf8(std::string_view(utf8, static_cast<std::size_t>(size)));
        }
        return out;
    }
    const char32_t scalar = isDeadKeysym(sym) ? spacingCharacter(sym) : xkb_keysym_to_utf32(sym);
    if (scalar != 0) append(out, scalar);
    return out;
}

}  // namespace

void XkbLayoutData::Translation::appendUtf8(std::string_view utf8) {
    const std::u16string all = text::toUtf16(utf8);
    for (std::size_t i = 0; i < all.size();) {
        const std::size_t size = (all[i] >= 0xD800 && all[i] <= 0xDBFF && i + 1 < all.size()) ? 2 : 1;
        if (length + size > units.size()) return;
        for (std::size_t k = 0; k < size; ++k) units[length++] = all[i + k];
        i += size;
    }
}

XkbLayoutData::XkbLayoutData(std::string name, const Compiled& compiled) : name_(std::move(name)) {
    xkb_keymap* keymap = compiled.keymap;
    const xkb_mod_mask_t shift = modMask(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t lock = modMask(keymap, XKB_MOD_NAME_CAPS);
    // The keypad's keys are read as they type with Num Lock on; without it they move the caret,
    // which the backend tells by other key codes.
    const xkb_mod_mask_t numLock = modMask(keymap, XKB_MOD_NAME_NUM);
    const xkb_mod_mask_t levelThree = levelThreeMask(keymap);

    for (std::uint32_t state = 0; state < modifierStates; ++state) {
        const std::uint32_t modifiers = state << 1;
        StatePtr xstate(xkb_state_new(keymap));
        StatePtr keypad(xkb_state_new(keymap));
        if (!xstate || !keypad) throw LayoutError("XKB layout \"" + name_ + "\": cannot create a keyboard state");
        const xkb_mod_mask_t depressed = ((modifiers & 2) ? shift : 0) | ((modifiers & 8) ? levelThree : 0);
        const xkb_mod_mask_t locked = (modifiers & 4) ? lock : 0;
        xkb_state_update_mask(xstate.get(), depressed, 0, locked, 0, 0, compiled.group);
        xkb_state_update_mask(keypad.get(), depressed, 0, locked | numLock, 0, 0, compiled.group);
        for (const auto& key : virtualKeys()) {
            known_[key.keyCode] = true;
            const std::string keyName(key.xkbName);
            const xkb_keycode_t code = xkb_keymap_key_by_name(keymap, keyName.c_str());
            if (code == XKB_KEYCODE_INVALID) continue;
            table_[index(key.keyCode, modifiers)] =
                translate(isKeypadKey(key.keyCode) ? keypad.get() : xstate.get(), code);
        }
    }
}

std::shared_ptr<const XkbLayoutData> XkbLayoutData::fromLayoutName(const std::string& name) {
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<const XkbLayoutData>> cache;
    {
        std::lock_guard lock(cacheMutex);
        if (auto found = cache.find(name); found != cache.end()) return found->second;
    }
    const auto parts = splitLayoutName(name);
    if (!parts) throw LayoutError("XKB layout \"" + name + "\": not a layout name like \"us\" or \"us(dvorak)\"");
    auto data = Compiler::shared().withKeymap(
        [&](xkb_context* context) {
            const xkb_rule_names names{rules, model, parts->first.c_str(),
                                       parts->second.empty() ? nullptr : parts->second.c_str(), options};
            return xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        },
        [&](xkb_keymap* keymap, const std::string& errors) {
            if (keymap == nullptr)
                throw LayoutError("XKB layout \"" + name + "\" is not installed or does not compile" +
                                  describe(errors));
            return std::shared_ptr<const XkbLayoutData>(new XkbLayoutData(name, Compiled{keymap}));
        });
    std::lock_guard lock(cacheMutex);
    return cache.emplace(name, std::move(data)).first->second;
}

std::shared_ptr<const XkbLayoutData> XkbLayoutData::fromKeymapText(std::string_view keymapText) {
    const std::string text(keymapText);
    return Compiler::shared().withKeymap(
        [&](xkb_context* context) {
            return xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
        },
        [&](xkb_keymap* keymap, const std::string& errors) {
            if (keymap == nullptr)
                throw LayoutError("XKB layout \"custom\": the keymap text does not compile" + describe(errors));
            return std::shared_ptr<const XkbLayoutData>(new XkbLayoutData("custom", Compiled{keymap}));
        });
}

std::shared_ptr<const XkbLayoutData> XkbLayoutData::fromKeymap(xkb_keymap* keymap, std::uint32_t group,
                                                               std::string name) {
    if (keymap == nullptr || group >= xkb_keymap_num_layouts(keymap))
        throw LayoutError("XKB layout \"" + name + "\": the keymap has no group " + std::to_string(group + 1));
    return std::shared_ptr<const XkbLayoutData>(new XkbLayoutData(std::move(name), Compiled{keymap, group}));
}

void XkbLayoutData::buildStrokes() const {
    // Preference order of the modifier states: none, Shift, Option, Option+Shift, with Caps Lock
    // as it is. The ISO key comes last of all, since ANSI keyboards lack it.
    static constexpr std::array<std::uint32_t, 4> order{0, 2, 8, 10};
    for (const bool deadKeys : {false, true}) {
        for (const bool isoKey : {false, true}) {
            for (const std::uint32_t pressed : order) {
                for (const auto& key : virtualKeys()) {
                    // The keypad's keys send other sequences than their characters in terminals.
                    if ((key.keyCode == platform::KeyCodes::isoSection) != isoKey || isKeypadKey(key.keyCode)) continue;
                    for (const std::uint32_t capsLock : {0u, 1u}) {
                        const std::uint32_t modifiers = pressed | (capsLock ? 4u : 0u);
                        const Translation& t = table_[index(key.keyCode, modifiers)];
                        if (t.length == 0 || isDeadKeysym(t.keysym) != deadKeys) continue;
                        auto typed = text::characters(text::fromUtf16(std::u16string_view(t.units.data(), t.length)));
                        if (typed.size() != 1) continue;
                        strokes_[capsLock].try_emplace(std::move(typed.front()),
                                                       KeyStroke{key.keyCode, modifiers, deadKeys});
                    }
                }
            }
        }
    }
}

std::optional<KeyStroke> XkbLayoutData::keyStrokeFor(std::string_view character) const {
    if (auto stroke = keyStrokeFor(character, false)) return stroke;
    return keyStrokeFor(character, true);
}

std::optional<KeyStroke> XkbLayoutData::keyStrokeFor(std::string_view character, bool capsLock) const {
    std::call_once(strokesBuilt_, [this] { buildStrokes(); });
    auto split = text::characters(character);
    if (split.size() != 1) return std::nullopt;
    const auto& strokes = strokes_[capsLock ? 1 : 0];
    const auto found = strokes.find(split.front());
    if (found == strokes.end()) return std::nullopt;
    return found->second;
}

}  // namespace parlivox::xkb
