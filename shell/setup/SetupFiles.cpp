// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/SetupFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

namespace parlivox::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* listName = "kept-files";
constexpr const char* copiesName = "files";
constexpr const char* asideName = "changed-after-setup";

SetupError cannotWrite(const fs::path& path, int error) {
    return SetupError({PARLIVOX_TRANSLATABLE("DesktopSetup", "cannot write %1: %2"),
                       {path.string(), std::string(std::strerror(error))}});
}

/// The process's umask as /proc says it, without changing it for the other threads.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

fs::path resolvedPath(const fs::path& path) {
    std::error_code error;
    auto real = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : real;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

}  // namespace

SetupError::SetupError(SetupMessage message) : std::runtime_error(message.shown()), message_(std::move(message)) {}

SetupFiles::SetupFiles(fs::path backupDirectory, std::vector<fs::path> allowedFolders)
    : backupDirectory_(resolvedPath(backupDirectory)) {
    // Compared with resolved paths, so resolved themselves.
    for (const auto& folder : allowedFolders) allowedFolders_.push_back(resolvedPath(folder));
}

std::uint64_t SetupFiles::digest(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

fs::path SetupFiles::listPath() const { return backupDirectory_ / listName; }

fs::path SetupFiles::copyOf(const fs::path& path) const { return backupDirectory_ / copiesName / path.relative_path(); }

fs::path SetupFiles::resolved(const fs::path& path) const {
    const auto real = resolvedPath(path);
    const bool allowed = std::any_of(allowedFolders_.begin(), allowedFolders_.end(),
                                     [&](const fs::path& folder) { return isInside(real, folder); });
    if (!allowed || isInside(real, backupDirectory_)) {
        throw SetupError(
            {PARLIVOX_TRANSLATABLE("DesktopSetup", "%1 is outside your configuration: the setup leaves it alone"),
             {real.string()}});
    }
    return real;
}

std::optional<std::string> SetupFiles::readOnly(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > maxFileBytes || error) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), {}};
    if (!file && !file.eof()) return std::nullopt;
    return text;
}

std::optional<std::string> SetupFiles::read(const fs::path& path) const {
    const auto real = resolved(path);
    std::error_code error;
    const auto status = fs::status(real, error);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (error || status.type() != fs::file_type::regular)
        throw SetupError({PARLIVOX_TRANSLATABLE("DesktopSetup", "%1 is not a regular file"), {real.string()}});
    if (fs::file_size(real, error) > maxFileBytes)
        throw SetupError({PARLIVOX_TRANSLATABLE("DesktopSetup", "%1 is larger than 1 MiB"), {real.string()}});
    std::ifstream file(real, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), {}};
    if (!file && !file.eof())
        throw SetupError({PARLIVOX_TRANSLATABLE("DesktopSetup", "cannot read %1"), {real.string()}});
    return text;
}

void SetupFiles::writeInPlace(const fs::path& path, std::string_view text) const {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) throw cannotWrite(path, error.value());
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~currentUmask();
    // Appended, not added: GCC 12 warns of an overlap that is not there in an optimised build.
    std::string temporary =
        (path.parent_path() / std::string(".").append(path.filename().string()).append(".parlivox-XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) throw cannotWrite(path, errno);
    bool written = ::fchmod(descriptor, mode) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const auto count = ::write(descriptor, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) done += static_cast<std::size_t>(count);
    }
    written = written && ::fsync(descriptor) == 0;
    const int failure = errno;
    written = ::close(descriptor) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = written ? errno : failure;
        ::unlink(temporary.c_str());
        throw cannotWrite(path, error);
    }
}

void SetupFiles::write(const fs::path& path, std::string_view text) {
    changeBy(path, [&](const fs::path& real) { writeInPlace(real, text); });
}

void SetupFiles::changeBy(const fs::path& path, const std::function<void(const fs::path& real)>& change) {
    const auto real = resolved(path);
    const auto before = read(real);
    auto list = kept();
    auto entry = std::find_if(list.begin(), list.end(), [&](const Kept& kept) { return kept.path == real; });
    const bool first = entry == list.end();
    if (first) {
        // Listed before the file changes: whatever happens next, an undo knows of it.
        if (before) writeInPlace(copyOf(real), *before);
        list.push_back({before ? Kept::Kind::changed : Kept::Kind::created, real, digest(before.value_or(""))});
        saveList(list);
        entry = list.end() - 1;
    }
    std::optional<SetupError> failure;
    try {
        change(real);
    } catch (const SetupError& error) {
        failure = error;
    }
    const auto after = read(real);
    if (first && after == before) {
        // Nothing to undo.
        list.pop_back();
    } else {
        entry->written = digest(after.value_or(""));
    }
    saveList(list);
    if (failure) throw *failure;
}

std::vector<SetupFiles::Kept> SetupFiles::kept() const {
    std::vector<Kept> list;
    std::ifstream file(listPath());
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string kind;
        std::uint64_t written = 0;
        fields >> kind >> std::hex >> written;
        std::string path;
        std::getline(fields >> std::ws, path);
        if ((kind != "changed" && kind != "created") || path.empty() || path.front() != '/') continue;
        list.push_back({kind == "changed" ? Kept::Kind::changed : Kept::Kind::created, path, written});
    }
    return list;
}

void SetupFiles::saveList(const std::vector<Kept>& list) const {
    if (list.empty()) {
        std::error_code ignored;
        fs::remove(listPath(), ignored);
        return;
    }
    std::ostringstream text;
    for (const auto& kept : list) {
        text << (kept.kind == Kept::Kind::changed ? "changed " : "created ") << std::hex << kept.written << ' '
             << kept.path.string() << '\n';
    }
    writeInPlace(listPath(), text.str());
}

std::vector<SetupFiles::Undone> SetupFiles::undo() {
    auto list = kept();
    std::vector<Undone> undone;
    for (auto entry = list.rbegin(); entry != list.rend();) {
        Undone result{entry->kind, entry->path, std::nullopt, std::nullopt};
        try {
            const auto now = read(entry->path);
            if (now && digest(*now) != entry->written) {
                const auto aside = backupDirectory_ / asideName / entry->path.relative_path();
                writeInPlace(aside, *now);
                result.keptAside = aside;
            }
            if (entry->kind == Kept::Kind::created) {
                std::error_code error;
                if (!fs::remove(entry->path, error) && error) throw cannotWrite(entry->path, error.value());
            } else {
                const auto copy = copyOf(entry->path);
                std::ifstream file(copy, std::ios::binary);
                if (!file) throw SetupError({PARLIVOX_TRANSLATABLE("DesktopSetup", "cannot read %1"), {copy.string()}});
                writeInPlace(entry->path, std::string{std::istreambuf_iterator<char>(file), {}});
                std::error_code ignored;
                fs::remove(copy, ignored);
            }
            entry = decltype(entry)(list.erase(std::next(entry).base()));
        } catch (const SetupError& error) {
            result.failure = error.message();
            ++entry;
        }
        undone.push_back(std::move(result));
    }
    saveList(list);
    if (list.empty()) {
        std::error_code ignored;
        fs::remove_all(backupDirectory_ / copiesName, ignored);
    }
    return undone;
}

}  // namespace parlivox::shell
