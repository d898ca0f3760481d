#include "tools/xsession/ServerKeymap.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace parlivox::xsession {

namespace {

// X key codes are one byte; xkbcommon counts them the same way.
constexpr xkb_keycode_t largestXKeyCode = 255;

}  // namespace

ServerKeymap::ServerKeymap(XConnection& connection) {
    context_ = xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context_) throw std::runtime_error("cannot create an xkbcommon context");
    keymap_ = xkb_x11_keymap_new_from_device(context_, connection.get(), connection.keyboardDevice(),
                                             XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap_) {
        xkb_context_unref(context_);
        throw std::runtime_error("cannot read the keymap of the X server");
    }
}

ServerKeymap::~ServerKeymap() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

std::uint8_t ServerKeymap::keyNamed(std::string_view name) const {
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap_, std::string(name).c_str());
    if (key == XKB_KEYCODE_INVALID || key > largestXKeyCode) {
        throw std::runtime_error("the keymap has no key named " + std::string(name));
    }
    return static_cast<std::uint8_t>(key);
}

std::optional<std::uint8_t> ServerKeymap::keyWithSymbol(xkb_keysym_t symbol) const {
    const xkb_keycode_t last = std::min(xkb_keymap_max_keycode(keymap_), largestXKeyCode);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_); key <= last; ++key) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &symbols);
        if (count == 1 && symbols[0] == symbol) return static_cast<std::uint8_t>(key);
    }
    return std::nullopt;
}

std::optional<ServerKeymap::Stroke> ServerKeymap::strokeFor(char32_t character, xkb_layout_index_t group) const {
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap_), &xkb_state_unref);
    if (!state) throw std::runtime_error("cannot create an xkbcommon state");
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    const xkb_keycode_t last = std::min(xkb_keymap_max_keycode(keymap_), largestXKeyCode);
    // A key that needs no Shift wins over one that does, wherever it is on the keyboard.
    for (const bool shift : std::array{false, true}) {
        const xkb_mod_mask_t modifiers = shift ? xkb_mod_mask_t{1} << shiftIndex : 0;
        xkb_state_update_mask(state.get(), modifiers, 0, 0, 0, 0, group);
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_); key <= last; ++key) {
            if (xkb_state_key_get_utf32(state.get(), key) == character)
                return Stroke{static_cast<std::uint8_t>(key), shift};
        }
    }
    return std::nullopt;
}

xkb_layout_index_t ServerKeymap::groupCount() const { return xkb_keymap_num_layouts(keymap_); }

std::string ServerKeymap::groupName(xkb_layout_index_t group) const {
    const char* name = xkb_keymap_layout_get_name(keymap_, group);
    return name ? name : "";
}

}  // namespace parlivox::xsession
