// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlivox::shell {

/// An XKB layout and its variant ("ru" and "phonetic"; the variant empty for the layout's own).
struct KeyboardLayout {
    std::string layout;
    std::string variant;

    /// fcitx5's name of the input method that types with it: "keyboard-us", "keyboard-ru-phonetic".
    std::string fcitxName() const;
    bool operator==(const KeyboardLayout&) const = default;
};

/// The keyboard layouts a desktop is set to, read from where it keeps them. Names that are not
/// XKB names (letters, digits, "_" and "-") are left out with their variants, and so are repeats:
/// what comes out is safe to write into another program's configuration.
class KeyboardLayouts {
public:
    /// Two comma-separated lists as XKB takes them: "us,ru" and ",phonetic".
    static std::vector<KeyboardLayout> fromLists(std::string_view layouts, std::string_view variants);
    /// KDE's kxkbrc: [Layout] LayoutList and VariantList, unless Use=false (KDE leaves the
    /// layouts to the system then).
    static std::vector<KeyboardLayout> fromKxkbrc(std::string_view text);
    /// GNOME's org.gnome.desktop.input-sources sources: (type, name) pairs such as ("xkb", "us"),
    /// ("xkb", "ru+phonetic"), ("ibus", "mozc-jp"); only the XKB sources count.
    static std::vector<KeyboardLayout> fromGnomeSources(
        const std::vector<std::pair<std::string, std::string>>& sources);
    /// The system's keyboard, /etc/default/keyboard: XKBLAYOUT and XKBVARIANT.
    static std::vector<KeyboardLayout> fromKeyboardDefaults(std::string_view text);
    /// sway's configuration: the first xkb_layout and xkb_variant of an input.
    static std::vector<KeyboardLayout> fromSwayConfig(std::string_view text);
    /// Hyprland's configuration: kb_layout and kb_variant.
    static std::vector<KeyboardLayout> fromHyprlandConfig(std::string_view text);

    /// Whether Parlivox has something to convert between: a Russian, Ukrainian or Belarusian
    /// layout and another one.
    static bool pairCyrillic(const std::vector<KeyboardLayout>& layouts);
    /// `layouts` with what they lack for that: "us" first, and the Cyrillic layout of the user's
    /// language ("uk": ua, "be": by, else ru) after them.
    static std::vector<KeyboardLayout> pairedWithCyrillic(std::vector<KeyboardLayout> layouts,
                                                          std::string_view language);
};

}  // namespace parlivox::shell
