// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/ConfigHome.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace parlivox::xsession {

ConfigHome::ConfigHome() {
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    if (error) temporary = "/tmp";
    std::string pattern = (temporary / "parlivox-config-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a configuration directory: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

ConfigHome::~ConfigHome() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void ConfigHome::write(const std::filesystem::path& relative, std::string_view text) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

Environment ConfigHome::environment() const { return {{"XDG_CONFIG_HOME", path_.string()}}; }

Environment ConfigHome::withoutWelcomeWindow() const {
    write("parlivox/parlivox.conf", "[General]\nshowWelcomeOnLaunch=false\n");
    return environment();
}

}  // namespace parlivox::xsession
