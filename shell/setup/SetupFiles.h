// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupMessage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::shell {

/// Why a file could not be read or written, for the user.
class SetupError : public std::runtime_error {
public:
    explicit SetupError(SetupMessage message);
    const SetupMessage& message() const { return message_; }

private:
    SetupMessage message_;
};

/// The files the setup changes, and the way back. The first change to a file keeps a copy of it
/// (or notes that the setup made it) in the backup folder, under its own path, and lists it there;
/// later changes keep no second copy over the first. Files are written beside themselves and
/// renamed into place, so that nobody ever reads half a file. A link is followed to the file it
/// names. Only regular files of at most 1 MiB inside the allowed folders are read or written.
class SetupFiles {
public:
    static constexpr std::uintmax_t maxFileBytes = 1024 * 1024;

    struct Kept {
        enum class Kind { changed, created };
        Kind kind = Kind::changed;
        std::filesystem::path path;
        /// A digest of what the setup wrote last, to tell a later change by someone else.
        std::uint64_t written = 0;
    };

    struct Undone {
        Kept::Kind kind = Kept::Kind::changed;
        std::filesystem::path path;
        /// Where the file as it was before the undo is kept, when it had changed since the setup.
        std::optional<std::filesystem::path> keptAside;
        /// Set when this file could not be put back; it stays listed for the next undo.
        std::optional<SetupMessage> failure;
    };

    SetupFiles(std::filesystem::path backupDirectory, std::vector<std::filesystem::path> allowedFolders);

    /// The file's text; nullopt when there is none. Throws SetupError when the path is outside the
    /// allowed folders, not a regular file, too big or unreadable.
    std::optional<std::string> read(const std::filesystem::path& path) const;
    /// A file the setup only reads (a system default), with the same limits; nullopt when it is
    /// missing or not a regular file of at most 1 MiB.
    static std::optional<std::string> readOnly(const std::filesystem::path& path);
    /// Throws SetupError, leaving the file as it was.
    void write(const std::filesystem::path& path, std::string_view text);
    /// Has `change` change the file (another program writes it), kept and listed as write() does;
    /// a SetupError it throws is thrown on. `change` gets the path of the file a link names.
    void changeBy(const std::filesystem::path& path,
                  const std::function<void(const std::filesystem::path& real)>& change);

    /// The files changed or made since the last undo, in the order of their first change.
    std::vector<Kept> kept() const;
    /// Puts every kept file back (a made one is removed), newest first. A file changed since the
    /// setup wrote it is first kept aside in the backup folder. What was undone is no longer kept.
    std::vector<Undone> undo();

    const std::filesystem::path& backupDirectory() const { return backupDirectory_; }
    /// Where the copy of `path` (as the setup found it) is kept.
    std::filesystem::path copyOf(const std::filesystem::path& path) const;

    static std::uint64_t digest(std::string_view text);

private:
    std::filesystem::path resolved(const std::filesystem::path& path) const;
    void writeInPlace(const std::filesystem::path& path, std::string_view text) const;
    void saveList(const std::vector<Kept>& kept) const;
    std::filesystem::path listPath() const;

    std::filesystem::path backupDirectory_;
    std::vector<std::filesystem::path> allowedFolders_;
};

}  // namespace parlivox::shell
