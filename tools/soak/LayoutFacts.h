// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/xkb/XkbLayout.h"
#include "layout/LayoutTypes.h"
#include "tools/soak/Step.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::soak {

/// What the model knows of a session's two layouts: the characters their keys type, and the
/// engine's character maps between them. The maps are taken as given; the soak checks what the
/// engine does with them.
class LayoutFacts {
public:
    /// Builds the maps the way the engine does, on a scratch desktop of the setup.
    explicit LayoutFacts(const SessionSetup& setup);

    /// A layout for Russian, Ukrainian or Belarusian is on the Russian side, any other on the English one.
    static CurrentLayout classOf(std::string_view id);
    /// The enabled layout of an English or Russian class.
    const std::string& idOf(CurrentLayout layout) const;

    const ConversionMaps& maps() const { return maps_; }

    /// What single keys of a layout type: lower-case letters, capitals (with Shift), and the rest
    /// (digits, punctuation), each one character a `type` command can type.
    const std::vector<std::string>& letters(const std::string& id) const { return keys(id).letters; }
    const std::vector<std::string>& capitals(const std::string& id) const { return keys(id).capitals; }
    const std::vector<std::string>& symbols(const std::string& id) const { return keys(id).symbols; }

    /// What a key types into a text field in a layout with the modifier-key state (2 Shift,
    /// 4 Caps Lock, 8 Option), if anything.
    std::optional<std::string> typedBy(const std::string& id, std::uint16_t keyCode, std::uint32_t modifiers) const;

    /// What the key the user presses for `character` in layout `from` types once layout `to` is
    /// current; none when `from` has no key for it.
    std::optional<std::string> retyped(std::string_view character, const std::string& from,
                                       const std::string& to) const;

private:
    struct Keys {
        std::shared_ptr<const xkb::XkbLayoutData> data;
        std::vector<std::string> letters, capitals, symbols;
    };
    const Keys& keys(const std::string& id) const;

    std::map<std::string, Keys> keys_;
    std::map<CurrentLayout, std::string> ids_;
    ConversionMaps maps_;
};

}  // namespace parlivox::soak
