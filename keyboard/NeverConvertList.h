// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace parlivox {

/// The words the user wants left as typed: a text file, one word a line, which they may edit. It
/// is read at the first use and again whenever it has changed; a file that is not text, is too big
/// or cannot be read is reported once and ignored, and never written over. Main thread only.
class NeverConvertList {
public:
    static constexpr std::uintmax_t maxFileBytes = 256 * 1024;

    /// No path: a list kept in memory only.
    explicit NeverConvertList(std::filesystem::path path = {});

    const std::filesystem::path& path() const { return path_; }
    /// Whether the word, in any case, is on the list.
    bool contains(std::string_view word);
    /// Puts the word on the list and, when the file is sound, at its end. False when it could not
    /// be written (it stays on the list until the program quits).
    bool add(std::string_view word);

private:
    /// Reads the file again if it changed since it was last read.
    void refresh();
    static std::string key(std::string_view word);

    std::filesystem::path path_;
    std::unordered_set<std::string> words_;
    std::unordered_set<std::string> added_;  // by this run, kept when the file cannot be read
    std::filesystem::file_time_type readTime_{};
    std::uintmax_t readSize_ = 0;
    bool exists_ = false;
    bool usable_ = true;
    bool reported_ = false;
};

}  // namespace parlivox
