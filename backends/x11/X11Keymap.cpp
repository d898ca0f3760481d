// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Keymap.h"

#include "backends/x11/X11Connection.h"
#include "backends/xkb/VirtualKeyCodes.h"
#include "backends/xkb/XkbHandles.h"
#include "backends/xkb/XkbRegistry.h"
#include "platform/KeyCodes.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace parlivox::x11 {

namespace {

using platform::KeyCodes::unmapped;

std::vector<std::string> splitCommas(std::string_view list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        parts.emplace_back(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return parts;
        start = comma + 1;
    }
}

struct KeysymRole {
    ModifierRole role;
    std::uint16_t keyCode;  // reported when the key has no virtual key code of its own
};

std::optional<KeysymRole> roleOf(xkb_keysym_t sym) {
    namespace K = platform::KeyCodes;
    switch (sym) {
        case XKB_KEY_Shift_L:
            return KeysymRole{ModifierRole::shift, K::leftShift};
        case XKB_KEY_Shift_R:
            return KeysymRole{ModifierRole::shift, K::rightShift};
        case XKB_KEY_Control_L:
            return KeysymRole{ModifierRole::control, K::control};
        case XKB_KEY_Control_R:
            return KeysymRole{ModifierRole::control, K::rightControl};
        case XKB_KEY_Alt_L:
        case XKB_KEY_Meta_L:
            return KeysymRole{ModifierRole::command, K::option};
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_R:
            return KeysymRole{ModifierRole::command, K::rightOption};
        case XKB_KEY_Super_L:
        case XKB_KEY_Hyper_L:
            return KeysymRole{ModifierRole::command, K::command};
        case XKB_KEY_Super_R:
        case XKB_KEY_Hyper_R:
            return KeysymRole{ModifierRole::command, K::rightCommand};
        case XKB_KEY_ISO_Level3_Shift:
        case XKB_KEY_Mode_switch:
            return KeysymRole{ModifierRole::option, K::rightOption};
        case XKB_KEY_Caps_Lock:
            return KeysymRole{ModifierRole::capsLock, K::capsLock};
        default:
            return std::nullopt;
    }
}

/// Names and languages of a group's layout, from the registry; else the keymap's own name.
void describe(X11Keymap::Group& group, const std::string& keymapName) {
    if (const auto described = xkb::XkbRegistry::shared().layout(group.identifier)) {
        group.languages = described->languages;
        group.description = described->description;
    }
    if (group.description.empty()) group.description = keymapName;
    if (group.description.empty()) group.description = group.identifier;
}

/// The real modifiers pressing a key sets, or, for a lock key, that a press and release lock.
std::uint32_t modifiersPressedBy(xkb_keymap* keymap, xkb_keycode_t code, bool lock) {
    xkb::StatePtr state(xkb_state_new(keymap));
    if (!state) return 0;
    xkb_state_update_key(state.get(), code, XKB_KEY_DOWN);
    if (!lock) return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
    xkb_state_update_key(state.get(), code, XKB_KEY_UP);
    return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED);
}

}  // namespace

RulesNames RulesNames::parse(std::string_view bytes) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= bytes.size() && fields.size() < 5) {
        const auto end = bytes.find('\0', start);
        fields.emplace_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    fields.resize(5);
    RulesNames names;
    names.rules = fields[0];
    names.model = fields[1];
    if (!fields[2].empty()) names.layouts = splitCommas(fields[2]);
    names.variants = splitCommas(fields[3]);
    names.variants.resize(names.layouts.size());
    names.options = fields[4];
    return names;
}

bool X11Keymap::isISOModel(std::string_view model) {
    return model.starts_with("pc102") || model.starts_with("pc105") || model.ends_with("_iso") || model == "abnt2";
}

std::shared_ptr<const X11Keymap> X11Keymap::fromKeymap(xkb_keymap* keymap, const RulesNames& names) {
    std::shared_ptr<X11Keymap> snapshot(new X11Keymap());
    snapshot->virtualCodes_.fill(unmapped);
    snapshot->modifierCodes_.fill(unmapped);
    for (const auto& key : xkb::virtualKeys()) {
        const std::string name(key.xkbName);
        const xkb_keycode_t code = xkb_keymap_key_by_name(keymap, name.c_str());
        if (code == XKB_KEYCODE_INVALID || code >= 256) continue;
        snapshot->virtualCodes_[code] = key.keyCode;
        snapshot->keycodes_[key.keyCode] = static_cast<std::uint8_t>(code);
    }
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
    for (xkb_keycode_t code = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap), 8); code <= last; ++code) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms) < 1) continue;
        const auto key = static_cast<std::uint8_t>(code);
        snapshot->firstKeysyms_[key] = syms[0];
        if (syms[0] == XKB_KEY_Num_Lock && snapshot->numLockMask_ == 0)
            snapshot->numLockMask_ = modifiersPressedBy(keymap, code, true);
        const auto role = roleOf(syms[0]);
        if (!role) continue;
        snapshot->roles_[key] = role->role;
        const auto own = snapshot->virtualCodes_[key];
        snapshot->modifierCodes_[key] = own != unmapped ? own : role->keyCode;
        snapshot->modifierMasks_[key] = modifiersPressedBy(keymap, code, role->role == ModifierRole::capsLock);
        // The left-hand keys first, as a person presses them.
        if (syms[0] == XKB_KEY_Shift_L || (syms[0] == XKB_KEY_Shift_R && snapshot->shiftKey_ == 0))
            snapshot->shiftKey_ = key;
        if (syms[0] == XKB_KEY_Control_L || (syms[0] == XKB_KEY_Control_R && snapshot->controlKey_ == 0))
            snapshot->controlKey_ = key;
        if (syms[0] == XKB_KEY_ISO_Level3_Shift && snapshot->levelThreeKey_ == 0) snapshot->levelThreeKey_ = key;
    }
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
    for (xkb_layout_index_t index = 0; index < count; ++index) {
        Group group;
        const std::string layout = index < names.layouts.size() ? names.layouts[index] : std::string();
        const std::string variant = index < names.variants.size() ? names.variants[index] : std::string();
        const char* keymapName = xkb_keymap_layout_get_name(keymap, index);
        group.identifier = !layout.empty()         ? (variant.empty() ? layout : layout + "(" + variant + ")")
                           : keymapName != nullptr ? keymapName
                                                   : "group" + std::to_string(index + 1);
        describe(group, keymapName != nullptr ? keymapName : "");
        group.layoutData = xkb::XkbLayoutData::fromKeymap(keymap, index, group.identifier);
        snapshot->groups_.push_back(std::move(group));
    }
    snapshot->model_ = names.model;
    snapshot->iso_ = isISOModel(names.model);
    return snapshot;
}

xkb::KeymapPtr X11Keymap::serverKeymap(X11Connection& connection) {
    xkb::ContextPtr context(xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!context) throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "XKB: cannot create a context"));
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
    if (device < 0) throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "XKB: the X server has no core keyboard"));
    // The keymap holds a reference to its context.
    xkb::KeymapPtr keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "XKB: cannot read the X server's keymap"));
    return keymap;
}

std::shared_ptr<const X11Keymap> X11Keymap::fromServer(X11Connection& connection) {
    const auto keymap = serverKeymap(connection);
    const auto names = connection.textProperty(connection.root(), connection.atom("_XKB_RULES_NAMES"));
    return fromKeymap(keymap.get(), RulesNames::parse(names.value_or("")));
}

}  // namespace parlivox::x11
