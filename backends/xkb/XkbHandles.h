// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>
#include <xkbcommon/xkbregistry.h>

#include <memory>

namespace parlivox::xkb {

/// Owners of libxkbcommon's reference-counted objects: each drops its reference when it goes.
template <auto Unref>
struct XkbUnref {
    template <typename T>
    void operator()(T* pointer) const {
        Unref(pointer);
    }
};

using ContextPtr = std::unique_ptr<xkb_context, XkbUnref<xkb_context_unref>>;
using KeymapPtr = std::unique_ptr<xkb_keymap, XkbUnref<xkb_keymap_unref>>;
using StatePtr = std::unique_ptr<xkb_state, XkbUnref<xkb_state_unref>>;
using ComposeTablePtr = std::unique_ptr<xkb_compose_table, XkbUnref<xkb_compose_table_unref>>;
using ComposeStatePtr = std::unique_ptr<xkb_compose_state, XkbUnref<xkb_compose_state_unref>>;
using RegistryPtr = std::unique_ptr<rxkb_context, XkbUnref<rxkb_context_unref>>;

}  // namespace parlivox::xkb
