// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"

#include <filesystem>
#include <string_view>

namespace parlivox::xsession {

/// A home directory of its own for an application a test starts, with its XDG directories inside
/// (configuration, data, cache, state, and a private runtime directory): the application neither
/// reads nor changes the developer's files, and starts as on a new account. Removed, with
/// everything in it, when it goes.
class PrivateHome {
public:
    /// Throws std::runtime_error when the directory cannot be made.
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Writes a file at `relative` inside, with the directories it needs; throws when it cannot.
    void write(const std::filesystem::path& relative, std::string_view text) const;
    /// HOME and the XDG directories set to it.
    Environment environment() const;

private:
    std::filesystem::path path_;
};

}  // namespace parlivox::xsession
