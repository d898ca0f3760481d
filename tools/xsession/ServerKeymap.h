#pragma once

#include "tools/xsession/XConnection.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlivox::xsession {

/// The keymap an X server holds at the moment it is read, compiled by xkbcommon.
class ServerKeymap {
public:
    /// One key press that types a character: the key, and whether Shift is held around it.
    struct Stroke {
        std::uint8_t key = 0;
        bool shift = false;

        bool operator==(const Stroke&) const = default;
    };

    /// Throws std::runtime_error when the keymap cannot be read.
    explicit ServerKeymap(XConnection& connection);
    ~ServerKeymap();
    ServerKeymap(const ServerKeymap&) = delete;
    ServerKeymap& operator=(const ServerKeymap&) = delete;

    /// The key code of an XKB key name ("AC05", "LFSH"); throws when the keymap has no such key.
    std::uint8_t keyNamed(std::string_view name) const;
    /// The first key whose first level of the first group is `symbol`.
    std::optional<std::uint8_t> keyWithSymbol(xkb_keysym_t symbol) const;
    /// A key, on its first level or with Shift, that types `character` with `group` locked; a key
    /// without that group types what the keymap says it falls back to.
    std::optional<Stroke> strokeFor(char32_t character, xkb_layout_index_t group) const;

    xkb_layout_index_t groupCount() const;
    std::string groupName(xkb_layout_index_t group) const;

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
};

}  // namespace parlivox::xsession
