#pragma once

#include "shell/setup/DesktopSetup.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::test {

/// A home folder of its own for the desktop setup, removed with everything in it afterwards. While
/// it lives, HOME and XDG_CONFIG_HOME point into it, so that nothing can reach the real user's
/// files. The setup's context reads the system files of tests/fixtures/setup/system, takes the
/// environment and the programs' output from here, and records what it starts.
class SetupSandbox {
public:
    /// With a case of tests/fixtures/setup ("kde/fresh"): its environment, its home folder
    /// ("before/") copied in, and its programs' output ("gsettings.out", "setxkbmap.out").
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
    /// What a program prints, by its name; a program not listed fails.
    std::map<std::string, std::string> outputs;
    /// Every program run for its output, and every one started, with its arguments.
    std::vector<std::vector<std::string>> ran;
    std::vector<std::vector<std::string>> started;

private:
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedConfig_;
};

}  // namespace parlivox::test
