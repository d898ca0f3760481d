// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace parlivox::shell {

std::filesystem::path Locations::home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path Locations::configHome() {
    // A relative value is invalid and must be ignored, says the XDG base directory rule.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') return config;
    return home() / ".config";
}

std::filesystem::path Locations::executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path Locations::dataDirectory() {
    return executable().parent_path().parent_path() / "share" / "parlivox";
}

std::filesystem::path Locations::neverConvertList() { return configHome() / "parlivox" / "exceptions.txt"; }

}  // namespace parlivox::shell
