// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <string>

namespace parlivox::shell {

/// A group of an INI file present and without keys: for fcitx5 a list set to nothing, which a
/// missing group would not be (fcitx5 takes its default then).
class IniGroupEmptyStep final : public SetupStep {
public:
    struct Options {
        std::filesystem::path file;
        std::string group;
        SetupMessage description;
        bool fcitxFile = false;
    };
    explicit IniGroupEmptyStep(Options options);

    SetupMessage description() const override { return options_.description; }
    Status check(const SetupFiles& files) const override;
    void apply(SetupFiles& files) const override;
    bool changesFcitx() const override { return options_.fcitxFile; }

private:
    Options options_;
};

}  // namespace parlivox::shell
