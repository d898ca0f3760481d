// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/NeverConvertList.h"

#include "logging/Logger.h"
#include "text/Character.h"

#include <unicode/unistr.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace parlivox {

NeverConvertList::NeverConvertList(std::filesystem::path path) : path_(std::move(path)) {}

std::string NeverConvertList::key(std::string_view word) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<std::int32_t>(word.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

bool NeverConvertList::contains(std::string_view word) {
    refresh();
    const auto k = key(word);
    return words_.count(k) > 0 || added_.count(k) > 0;
}

void NeverConvertList::refresh() {
    if (path_.empty()) return;
    std::error_code error;
    const auto status = std::filesystem::status(path_, error);
    if (error || !std::filesystem::exists(status)) {
        // Not there (yet): nothing the user listed.
        exists_ = false;
        usable_ = true;
        words_.clear();
        return;
    }
    const auto time = std::filesystem::last_write_time(path_, error);
    const auto size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path_, error) : 0;
    if (exists_ && time == readTime_ && size == readSize_) return;
    exists_ = true;
    readTime_ = time;
    readSize_ = size;
    const auto reject = [&](const std::string& why) {
        usable_ = false;
        words_.clear();
        if (!reported_) Logger::shared().log("Auto: " + path_.string() + " " + why + ", not used");
        reported_ = true;
    };
    if (!std::filesystem::is_regular_file(status)) return reject("is not a regular file");
    if (size > maxFileBytes) return reject("is larger than " + std::to_string(maxFileBytes / 1024) + " KiB");
    std::ifstream in(path_, std::ios::binary);
    std::stringstream content;
    if (!in || (size > 0 && !(content << in.rdbuf()))) return reject("cannot be read");
    const auto text = content.str();
    if (text.find('\0') != std::string::npos || text::repairUtf8(text) != text) return reject("is not UTF-8 text");
    words_.clear();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto b = line.find_first_not_of(" \t\r");
        const auto e = line.find_last_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        words_.insert(key(line.substr(b, e - b + 1)));
    }
    usable_ = true;
    reported_ = false;
}

bool NeverConvertList::add(std::string_view word) {
    refresh();
    added_.insert(key(word));
    if (path_.empty() || !usable_) return false;
    std::error_code error;
    std::filesystem::create_directories(path_.parent_path(), error);
    bool endsLine = true;
    if (std::ifstream last(path_, std::ios::binary); last && last.seekg(-1, std::ios::end))
        endsLine = last.get() == '\n';
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << (endsLine ? "" : "\n") << word << '\n';
    if (!out.flush()) return false;
    out.close();
    refresh();
    return true;
}

}  // namespace parlivox
