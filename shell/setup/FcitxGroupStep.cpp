// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/FcitxGroupStep.h"

#include "settings/IniFile.h"

#include <algorithm>
#include <optional>

namespace parlivox::shell {

namespace {

/// fcitx5's profile: groups "Groups/N" named by Name, the current one first in "GroupOrder", each
/// with its input methods in "Groups/N/Items/M".
struct Profile {
    IniFile file;

    /// "Groups/N" of the current group; nullopt when there is no group.
    std::optional<std::string> currentGroup() const {
        const auto current = file.value("GroupOrder", "0");
        std::optional<std::string> first;
        for (const auto& group : file.groups()) {
            if (group.rfind("Groups/", 0) != 0 || group.find('/', 7) != std::string::npos) continue;
            if (!first) first = group;
            if (current && file.value(group, "Name") == *current) return group;
        }
        return first;
    }

    std::vector<std::string> items(const std::string& group) const {
        std::vector<std::string> names;
        for (int index = 0;; ++index) {
            const auto name = file.value(group + "/Items/" + std::to_string(index), "Name");
            if (!name) return names;
            names.push_back(*name);
        }
    }

    void addItem(const std::string& group, std::size_t index, const std::string& name) {
        auto item = group + "/Items/" + std::to_string(index);
        // Past any item fcitx5 would not reach for a gap before it.
        while (file.hasGroup(item)) item = group + "/Items/" + std::to_string(++index);
        file.setValue(item, "Name", name);
        file.setValue(item, "Layout", "");
    }
};

std::string fcitxLayout(const KeyboardLayout& layout) {
    return layout.variant.empty() ? layout.layout : layout.layout + "-" + layout.variant;
}

}  // namespace

FcitxGroupStep::FcitxGroupStep(Options options) : options_(std::move(options)) {}

SetupStep::Status FcitxGroupStep::check(const SetupFiles& files) const {
    if (options_.layouts.empty()) {
        return {State::impossible,
                SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "no keyboard layouts were found on this desktop")}};
    }
    const Profile profile{IniFile(files.read(options_.profile).value_or(""))};
    const auto group = profile.currentGroup();
    if (!group) return {State::needed};
    const auto items = profile.items(*group);
    const bool all = std::all_of(options_.layouts.begin(), options_.layouts.end(), [&](const KeyboardLayout& layout) {
        return std::find(items.begin(), items.end(), layout.fcitxName()) != items.end();
    });
    return {all ? State::done : State::needed};
}

void FcitxGroupStep::apply(SetupFiles& files) const {
    Profile profile{IniFile(files.read(options_.profile).value_or(""))};
    const auto& layouts = options_.layouts;
    auto group = profile.currentGroup();
    const bool fresh = !group;
    if (fresh) {
        group = "Groups/0";
        profile.file.setValue(*group, "Name", "Default");
    }
    auto items = profile.items(*group);
    for (const auto& layout : layouts) {
        if (std::find(items.begin(), items.end(), layout.fcitxName()) != items.end()) continue;
        profile.addItem(*group, items.size(), layout.fcitxName());
        items.push_back(layout.fcitxName());
    }
    if (profile.file.value(*group, "Default Layout").value_or("").empty())
        profile.file.setValue(*group, "Default Layout", fcitxLayout(layouts.front()));
    // The input method fcitx5 switches to from the first: the desktop's second layout.
    if (profile.file.value(*group, "DefaultIM").value_or("").empty())
        profile.file.setValue(*group, "DefaultIM", (layouts.size() > 1 ? layouts[1] : layouts[0]).fcitxName());
    if (fresh) profile.file.setValue("GroupOrder", "0", "Default");
    files.write(options_.profile, profile.file.text());
}

}  // namespace parlivox::shell
