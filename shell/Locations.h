// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace parlivox::shell {

/// Where the program's own files are and where the user's configuration goes.
class Locations {
public:
    /// $HOME, else the user's home directory in the password database.
    static std::filesystem::path home();
    /// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static std::filesystem::path configHome();
    /// The running program's file.
    static std::filesystem::path executable();
    /// share/parlivox beside the program's bin directory: where its sound is installed (and
    /// where the build puts it, next to the build's app directory).
    static std::filesystem::path dataDirectory();
    /// The words the automatic mode never converts: $XDG_CONFIG_HOME/parlivox/exceptions.txt.
    static std::filesystem::path neverConvertList();
};

}  // namespace parlivox::shell
