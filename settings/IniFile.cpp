// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include <algorithm>

namespace parlivox {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

IniFile::IniFile(std::string_view text) {
    endsWithNewline_ = text.empty() || text.back() == '\n';
    std::string group;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        Line line{std::string(raw), group, false, std::nullopt};
        const auto content = trimmed(raw);
        if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
            group = std::string(content.substr(1, content.size() - 2));
            line.group = group;
            line.header = true;
        } else if (!content.empty() && content.front() != '#' && content.front() != ';') {
            if (const auto equals = content.find('='); equals != std::string_view::npos)
                line.entry = Entry(trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1)));
        }
        lines_.push_back(std::move(line));
    }
}

bool IniFile::sameKey(std::string_view written, std::string_view key) {
    if (written == key) return true;
    // KDE's flags: "key[$e]", "key[$i]".
    return written.size() > key.size() + 2 && written.substr(0, key.size()) == key &&
           written.substr(key.size(), 2) == "[$";
}

bool IniFile::hasGroup(std::string_view group) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) { return line.group == group; }) ||
           (group.empty() && lines_.empty());
}

std::vector<std::string> IniFile::groups() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (std::find(names.begin(), names.end(), line.group) == names.end()) names.push_back(line.group);
    }
    return names;
}

std::vector<IniFile::Entry> IniFile::entries(std::string_view group) const {
    std::vector<Entry> found;
    for (const auto& line : lines_) {
        if (line.group == group && line.entry) found.push_back(*line.entry);
    }
    return found;
}

std::optional<std::string> IniFile::value(std::string_view group, std::string_view key) const {
    for (const auto& line : lines_) {
        if (line.group == group && line.entry && sameKey(line.entry->first, key)) return line.entry->second;
    }
    return std::nullopt;
}

void IniFile::appendGroup(std::string_view group) {
    if (!lines_.empty() && !trimmed(lines_.back().text).empty())
        lines_.push_back({"", lines_.back().group, false, std::nullopt});
    // Appended, not added: GCC 12 warns of an overlap that is not there in an optimised build.
    lines_.push_back({std::string("[").append(group).append("]"), std::string(group), true, std::nullopt});
    endsWithNewline_ = true;
}

void IniFile::setValue(std::string_view group, std::string_view key, std::string_view value) {
    const std::string text = std::string(key) + "=" + std::string(value);
    auto place = lines_.end();
    auto lastOfGroup = lines_.end();
    for (auto line = lines_.begin(); line != lines_.end();) {
        if (line->group != group) {
            ++line;
            continue;
        }
        if (line->header || line->entry) lastOfGroup = line;
        if (line->entry && sameKey(line->entry->first, key)) {
            if (place != lines_.end()) {
                line = lines_.erase(line);
                continue;
            }
            place = line;
        }
        ++line;
    }
    if (place != lines_.end()) {
        *place = {text, std::string(group), false, Entry(key, value)};
        return;
    }
    Line line{text, std::string(group), false, Entry(key, value)};
    if (lastOfGroup != lines_.end()) {
        lines_.insert(lastOfGroup + 1, std::move(line));
    } else if (group.empty()) {
        // Keys outside any group come before the first one.
        lines_.insert(lines_.begin(), std::move(line));
    } else {
        appendGroup(group);
        lines_.push_back(std::move(line));
    }
}

void IniFile::clearGroup(std::string_view group) {
    if (!hasGroup(group)) {
        if (!group.empty()) appendGroup(group);
        return;
    }
    std::erase_if(lines_, [&](const Line& line) { return line.group == group && line.entry; });
}

void IniFile::removeGroup(std::string_view group) {
    std::erase_if(lines_, [&](const Line& line) { return line.group == group; });
}

std::string IniFile::text() const {
    std::string all;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        all += lines_[i].text;
        if (i + 1 < lines_.size() || endsWithNewline_) all += '\n';
    }
    return all;
}

}  // namespace parlivox
