// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parlivox::xkb {

/// The human names and languages of the installed layouts, from libxkbregistry.
class XkbRegistry {
public:
    struct Layout {
        std::string description;             // "English (US)"
        std::vector<std::string> languages;  // two-letter codes where one exists: "en"
    };

    /// The installed "evdev" registry, read once per process. Empty when it cannot be read.
    static const XkbRegistry& shared();

    /// A layout by name: "us", "us(dvorak)"; a variant the registry does not list is described as
    /// its layout. None when the registry does not list the layout.
    std::optional<Layout> layout(std::string_view name) const;

    /// An ISO 639 code in its shortest form: "eng" -> "en", "ukr" -> "uk"; codes without a
    /// two-letter form come back unchanged.
    static std::string shortLanguageCode(std::string_view code);

private:
    XkbRegistry();

    std::unordered_map<std::string, Layout> layouts_;
};

}  // namespace parlivox::xkb
