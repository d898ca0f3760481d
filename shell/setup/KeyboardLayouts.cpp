// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/KeyboardLayouts.h"

#include "settings/IniFile.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <regex>

namespace parlivox::shell {

namespace {

bool isXkbName(std::string_view name) {
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

std::vector<std::string> split(std::string_view list) {
    std::vector<std::string> parts;
    while (true) {
        const auto comma = list.find(',');
        std::string part(list.substr(0, comma));
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t") + 1);
        parts.push_back(std::move(part));
        if (comma == std::string_view::npos) return parts;
        list.remove_prefix(comma + 1);
    }
}

std::string unquoted(std::string text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

/// The value after `key` on the first line that sets it, "key value" or "key = value", comments left out.
std::optional<std::string> firstSetting(std::string_view text, const std::string& pattern) {
    const std::regex setting(pattern);
    std::match_results<std::string_view::const_iterator> match;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = line.substr(0, line.find('#'));
        if (std::regex_search(line.begin(), line.end(), match, setting)) return unquoted(match[1].str());
    }
    return std::nullopt;
}

/// Without names XKB would not take, and without repeats.
std::vector<KeyboardLayout> cleaned(const std::vector<KeyboardLayout>& layouts) {
    std::vector<KeyboardLayout> kept;
    for (const auto& layout : layouts) {
        if (layout.layout.empty() || !isXkbName(layout.layout) || !isXkbName(layout.variant)) continue;
        if (std::find(kept.begin(), kept.end(), layout) == kept.end()) kept.push_back(layout);
    }
    return kept;
}

}  // namespace

std::string KeyboardLayout::fcitxName() const { return "keyboard-" + layout + (variant.empty() ? "" : "-" + variant); }

std::vector<KeyboardLayout> KeyboardLayouts::fromLists(std::string_view layouts, std::string_view variants) {
    const auto names = split(layouts);
    const auto kinds = split(variants);
    std::vector<KeyboardLayout> found;
    for (std::size_t i = 0; i < names.size(); ++i) found.push_back({names[i], i < kinds.size() ? kinds[i] : ""});
    return cleaned(found);
}

std::vector<KeyboardLayout> KeyboardLayouts::fromKxkbrc(std::string_view text) {
    const IniFile file(text);
    if (file.value("Layout", "Use") == "false") return {};
    return fromLists(file.value("Layout", "LayoutList").value_or(""), file.value("Layout", "VariantList").value_or(""));
}

std::vector<KeyboardLayout> KeyboardLayouts::fromGnomeSources(
    const std::vector<std::pair<std::string, std::string>>& sources) {
    std::vector<KeyboardLayout> found;
    for (const auto& [type, name] : sources) {
        if (type != "xkb") continue;
        const auto plus = name.find('+');
        found.push_back({name.substr(0, plus), plus == std::string::npos ? "" : name.substr(plus + 1)});
    }
    return cleaned(found);
}

std::vector<KeyboardLayout> KeyboardLayouts::fromKeyboardDefaults(std::string_view text) {
    return fromLists(firstSetting(text, R"(^\s*XKBLAYOUT=(\S*))").value_or(""),
                     firstSetting(text, R"(^\s*XKBVARIANT=(\S*))").value_or(""));
}

std::vector<KeyboardLayout> KeyboardLayouts::fromSwayConfig(std::string_view text) {
    return fromLists(firstSetting(text, R"(\bxkb_layout\s+(\S+))").value_or(""),
                     firstSetting(text, R"(\bxkb_variant\s+(\S+))").value_or(""));
}

std::vector<KeyboardLayout> KeyboardLayouts::fromHyprlandConfig(std::string_view text) {
    return fromLists(firstSetting(text, R"(\bkb_layout\s*=\s*(\S*))").value_or(""),
                     firstSetting(text, R"(\bkb_variant\s*=\s*(\S*))").value_or(""));
}

namespace {

bool isCyrillic(const KeyboardLayout& layout) {
    return layout.layout == "ru" || layout.layout == "ua" || layout.layout == "by";
}

}  // namespace

bool KeyboardLayouts::pairCyrillic(const std::vector<KeyboardLayout>& layouts) {
    return std::any_of(layouts.begin(), layouts.end(), isCyrillic) &&
           !std::all_of(layouts.begin(), layouts.end(), isCyrillic);
}

std::vector<KeyboardLayout> KeyboardLayouts::pairedWithCyrillic(std::vector<KeyboardLayout> layouts,
                                                                std::string_view language) {
    if (std::all_of(layouts.begin(), layouts.end(), isCyrillic)) layouts.insert(layouts.begin(), {"us", ""});
    if (std::none_of(layouts.begin(), layouts.end(), isCyrillic)) {
        layouts.push_back({language == "uk" ? "ua" : language == "be" ? "by" : "ru", ""});
    }
    return layouts;
}

}  // namespace parlivox::shell
