// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11Keymap.h"

#include <xcb/xcb.h>

#include <cstdint>

namespace parlivox::x11 {

/// Whether an XKB event tells of a new keymap: a new keyboard that is more than another device
/// the master's keys come from, or a map change that reaches keys meaning something in `keymap`
/// (not a spare key bound or put back).
bool changesKeymap(const xcb_generic_event_t& event, std::uint8_t xkbFirstEvent, const X11Keymap& keymap);

}  // namespace parlivox::x11
