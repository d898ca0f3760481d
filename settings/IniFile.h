// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parlivox {

/// An INI file as KDE, fcitx5 and desktop entries write it ("[Group]", "key=value", "#" comments),
/// edited in place: every line a change does not touch stays exactly as it was. A key written
/// with KDE's flags ("InputMethod[$e]") is the same key; a localised one ("Name[ru]") is not.
/// Lines before the first group belong to the group "".
class IniFile {
public:
    using Entry = std::pair<std::string, std::string>;

    explicit IniFile(std::string_view text = {});

    bool hasGroup(std::string_view group) const;
    /// The names of the groups in order, "" first when lines come before any group.
    std::vector<std::string> groups() const;
    /// The group's keys and values in order; empty when it has none or is absent.
    std::vector<Entry> entries(std::string_view group) const;
    std::optional<std::string> value(std::string_view group, std::string_view key) const;

    /// Sets the key's first line and removes any later ones; a missing key goes after the group's
    /// last key, a missing group at the end.
    void setValue(std::string_view group, std::string_view key, std::string_view value);
    /// Leaves the group's header and comments and takes out its keys; adds it when missing.
    void clearGroup(std::string_view group);
    /// Takes out the group and everything in it.
    void removeGroup(std::string_view group);

    std::string text() const;

private:
    struct Line {
        std::string text;
        /// The group the line belongs to (a header belongs to its own).
        std::string group;
        bool header = false;
        /// Set for "key=value" lines.
        std::optional<Entry> entry;
    };
    static bool sameKey(std::string_view written, std::string_view key);
    void appendGroup(std::string_view group);

    std::vector<Line> lines_;
    bool endsWithNewline_ = true;
};

}  // namespace parlivox
