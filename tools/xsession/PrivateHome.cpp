// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/PrivateHome.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace parlivox::xsession {

PrivateHome::PrivateHome() {
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    std::string pattern = (temporary / "parlivox-home-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a home directory: " + std::string(std::strerror(errno)));
    path_ = pattern;
    for (const char* directory : {".config", ".local/share", ".local/state", ".cache", "runtime"})
        std::filesystem::create_directories(path_ / directory);
    // Only its owner may use a runtime directory; programs refuse one that others can read.
    chmod((path_ / "runtime").c_str(), 0700);
}

PrivateHome::~PrivateHome() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void PrivateHome::write(const std::filesystem::path& relative, std::string_view text) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

Environment PrivateHome::environment() const {
    return {
        {"HOME", path_.string()},
        {"XDG_CONFIG_HOME", (path_ / ".config").string()},
        {"XDG_DATA_HOME", (path_ / ".local/share").string()},
        {"XDG_STATE_HOME", (path_ / ".local/state").string()},
        {"XDG_CACHE_HOME", (path_ / ".cache").string()},
        {"XDG_RUNTIME_DIR", (path_ / "runtime").string()},
    };
}

}  // namespace parlivox::xsession
