// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <functional>
#include <string>

namespace parlivox::shell {

/// A small file of the setup's own with a given text (an environment file, an autostart entry).
class FileContentStep final : public SetupStep {
public:
    struct Options {
        std::filesystem::path file;
        std::string text;
        SetupMessage description;
        /// Whether a file found there does the job already, as the user may have written it
        /// differently; unset: only the very text does.
        std::function<bool(const std::string& text)> doesTheJob{};
    };
    explicit FileContentStep(Options options);

    SetupMessage description() const override { return options_.description; }
    Status check(const SetupFiles& files) const override;
    void apply(SetupFiles& files) const override;

private:
    Options options_;
};

}  // namespace parlivox::shell
