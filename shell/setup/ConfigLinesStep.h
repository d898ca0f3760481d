// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace parlivox::shell {

/// Lines added at the end of a program's configuration file (sway's, Hyprland's), unless it has
/// lines that do the same. Such programs read only the user's file when there is one, so a
/// missing one starts as a copy of the system's default.
class ConfigLinesStep final : public SetupStep {
public:
    struct Options {
        std::filesystem::path file;
        /// Whole lines, each ending in a newline.
        std::string lines;
        SetupMessage description;
        std::function<bool(const std::string& text)> doesTheJob;
        /// The system's default configuration.
        std::optional<std::filesystem::path> startFrom{};
        /// Without the file or a default, a new file holds the lines alone (a shell profile).
        bool mayStartEmpty = false;
    };
    explicit ConfigLinesStep(Options options);

    SetupMessage description() const override { return options_.description; }
    Status check(const SetupFiles& files) const override;
    void apply(SetupFiles& files) const override;

    /// What starts every block of lines the setup adds.
    static constexpr const char* marker = "# Added by parlivox --setup: fcitx5, the input method Parlivox works in";

private:
    std::optional<std::string> startingText() const;
    SetupMessage nothingToStartFrom() const;

    Options options_;
};

}  // namespace parlivox::shell
