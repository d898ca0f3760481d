// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// fcitx5 chosen as the input method of X sessions by Debian's own tool, `im-config -n fcitx5`,
/// which writes the user's ~/.xinputrc (kept, and put back by an undo, like the setup's own files).
class ImConfigStep final : public SetupStep {
public:
    struct Options {
        std::filesystem::path xinputrc;
        SetupMessage description;
        /// Runs a program and waits for it: true once it exited with status 0.
        std::function<bool(const std::vector<std::string>& argv)> run;
    };
    explicit ImConfigStep(Options options);

    SetupMessage description() const override { return options_.description; }
    Status check(const SetupFiles& files) const override;
    void apply(SetupFiles& files) const override;

    /// Whether an ~/.xinputrc has im-config start fcitx5.
    static bool startsFcitx(const std::string& text);

private:
    Options options_;
};

}  // namespace parlivox::shell
