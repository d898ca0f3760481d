// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <string>

namespace parlivox::shell {

/// One key of an INI file set to one value; the rest of the file as it was.
class IniValueStep final : public SetupStep {
public:
    struct Options {
        std::filesystem::path file;
        std::string group;
        std::string key;
        std::string value;
        SetupMessage description;
        bool fcitxFile = false;
    };
    explicit IniValueStep(Options options);

    SetupMessage description() const override { return options_.description; }
    Status check(const SetupFiles& files) const override;
    void apply(SetupFiles& files) const override;
    bool changesFcitx() const override { return options_.fcitxFile; }

private:
    Options options_;
};

}  // namespace parlivox::shell
