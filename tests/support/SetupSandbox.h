// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/DesktopSetup.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace parlivox::test {

/// A home folder of its own for the desktop setup, removed with everything in it afterwards. While
/// it lives, HOME and XDG_CONFIG_HOME point into it, so that nothing can reach the real user's
/// files. The setup's context reads the system files of tests/fixtures/setup/system, takes the
/// environment and the programs' output from here, and records what it starts.
class SetupSandbox {
public:
    /// With a case of tests/fixtures/setup ("kde/fresh"): its environment, its home folder
    /// ("before/") copied in, GNOME's input sources ("input-sources": a type and a name a line) and
    /// the X server's layouts and variants ("xkb-layouts": two lines).
    explicit SetupSandbox(const std::string& fixtureCase = {});
    ~SetupSandbox();
    SetupSandbox(const SetupSandbox&) = delete;
    SetupSandbox& operator=(const SetupSandbox&) = delete;

    static std::filesystem::path fixtures();
    /// The regular files under `root` with their text, by path relative to it, leaving out
    /// those under `except`; empty when `root` does not exist.
    static std::map<std::string, std::string> files(const std::filesystem::path& root,
                                                    const std::filesystem::path& except = {});
    static std::string read(const std::filesystem::path& path);
    static void write(const std::filesystem::path& path, const std::string& text);

    shell::SetupContext context();
    std::filesystem::path backupFolder() const { return config / shell::DesktopSetup::backupFolder; }

    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path config;
    std::filesystem::path systemRoot;
    std::map<std::string, std::string> environment;
    std::vector<std::pair<std::string, std::string>> inputSources;
    std::optional<std::pair<std::string, std::string>> xkbLayouts;
    /// Who owns a name on the session bus, by name; and every bus asked, by its address.
    std::map<std::string, std::int32_t> busOwners;
    std::vector<std::string> busesAsked;
    /// Every program run, with its arguments; im-config writes ~/.xinputrc as it would.
    std::vector<std::vector<std::string>> ran;
    /// Programs that fail when run, by name.
    std::set<std::string> failing;
    bool asRoot = false;

private:
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedConfig_;
};

}  // namespace parlivox::test
