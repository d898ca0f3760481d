// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/SetupSandbox.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace parlivox::test {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

fs::path SetupSandbox::fixtures() { return fs::path(PARLIVOX_SOURCE_DIR) / "tests" / "fixtures" / "setup"; }

SetupSandbox::SetupSandbox(const std::string& fixtureCase) {
    std::string pattern = ::testing::TempDir() + "setup-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    root = pattern;
    home = root / "home";
    config = home / ".config";
    systemRoot = fixtures() / "system";
    fs::create_directories(config);
    savedHome_ = variable("HOME");
    savedConfig_ = variable("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (fixtureCase.empty()) return;

    const auto directory = fixtures() / fixtureCase;
    if (fs::exists(directory / "before")) fs::copy(directory / "before", home, fs::copy_options::recursive);
    std::ifstream variables(directory / "environment");
    for (std::string line; std::getline(variables, line);) {
        if (const auto equals = line.find('='); equals != std::string::npos)
            environment[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::ifstream sources(directory / "input-sources");
    for (std::string type, name; sources >> type >> name;) inputSources.emplace_back(type, name);
    std::ifstream lists(directory / "xkb-layouts");
    std::string layouts;
    std::string variants;
    if (std::getline(lists, layouts) && std::getline(lists, variants)) xkbLayouts = std::pair{layouts, variants};
}

SetupSandbox::~SetupSandbox() {
    restore("HOME", savedHome_);
    restore("XDG_CONFIG_HOME", savedConfig_);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

shell::SetupContext SetupSandbox::context() {
    return {
        .home = home,
        .configHome = config,
        .systemRoot = systemRoot,
        .environment = [this](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        },
        .asRoot = asRoot,
        .gnomeInputSources = [this] { return inputSources; },
        .xkbLayouts = [this] { return xkbLayouts; },
        .busOwner = [this](const std::string& address, const std::string& name) -> std::optional<std::int32_t> {
            busesAsked.push_back(address);
            const auto found = busOwners.find(name);
            return found == busOwners.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
        },
        .run =
            [this](const std::vector<std::string>& argv) {
                ran.push_back(argv);
                if (failing.count(argv.at(0))) return false;
                if (argv == std::vector<std::string>{"im-config", "-n", "fcitx5"}) {
                    write(home / ".xinputrc",
                          "# im-config(8) generated on Mon, 04 Jan 2027 20:29:45 +0000\nrun_im fcitx5\n"
                          "# im-config signature: 811a1fb8eb369f342496eff1da58ef14  -\n");
                }
                return true;
            },
    };
}

std::map<std::string, std::string> SetupSandbox::files(const fs::path& root, const fs::path& except) {
    std::map<std::string, std::string> found;
    if (!fs::exists(root)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto path = entry.path();
        if (!except.empty() && path.lexically_relative(except).begin()->string() != "..") continue;
        found[path.lexically_relative(root).string()] = read(path);
    }
    return found;
}

std::string SetupSandbox::read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void SetupSandbox::write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace parlivox::test
