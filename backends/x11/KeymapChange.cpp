// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/KeymapChange.h"

#include "backends/x11/Xcb.h"
#include "platform/KeyCodes.h"

namespace parlivox::x11 {

namespace {

bool reachesKeysThatMatter(const xcb_xkb_map_notify_event_t& map, const X11Keymap& keymap) {
    if ((map.changed & XCB_XKB_MAP_PART_VIRTUAL_MODS) != 0) return true;
    struct Keys {
        std::uint16_t part;
        unsigned first, count;
    };
    const Keys changed[] = {
        {XCB_XKB_MAP_PART_KEY_SYMS, map.firstKeySym, map.nKeySyms},
        {XCB_XKB_MAP_PART_KEY_ACTIONS, map.firstKeyAct, map.nKeyActs},
        {XCB_XKB_MAP_PART_KEY_BEHAVIORS, map.firstKeyBehavior, map.nKeyBehavior},
        {XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS, map.firstKeyExplicit, map.nKeyExplicit},
        {XCB_XKB_MAP_PART_MODIFIER_MAP, map.firstModMapKey, map.nModMapKeys},
        {XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP, map.firstVModMapKey, map.nVModMapKeys},
    };
    for (const auto& keys : changed) {
        if ((map.changed & keys.part) == 0) continue;
        for (unsigned key = keys.first; key < keys.first + keys.count && key < 256; ++key) {
            const auto code = static_cast<std::uint8_t>(key);
            if (keymap.virtualKeyCode(code) != platform::KeyCodes::unmapped ||
                keymap.modifierRole(code) != ModifierRole::none)
                return true;
        }
    }
    return false;
}

}  // namespace

bool changesKeymap(const xcb_generic_event_t& event, std::uint8_t xkbFirstEvent, const X11Keymap& keymap) {
    if ((event.response_type & 0x7F) != xkbFirstEvent) return false;
    switch (reinterpret_cast<const std::uint8_t*>(&event)[1]) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
            // The master keyboard tells of a new keyboard each time its keys come from another
            // device (a physical keyboard, then XTest): the same keymap, every device gets it.
            return (reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event).changed &
                    ~XCB_XKB_NKN_DETAIL_DEVICE_ID) != 0;
        case XCB_XKB_MAP_NOTIFY:
            // Spare keys bound for a moment change the map too (their symbols, and with them
            // their actions and behaviour).
            return reachesKeysThatMatter(reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event), keymap);
        default:
            return false;
    }
}

}  // namespace parlivox::x11
