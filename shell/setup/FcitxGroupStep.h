// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/KeyboardLayouts.h"
#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <string>
#include <vector>

namespace parlivox::shell {

/// fcitx5's current input method group (its profile) holding a keyboard input method for each of
/// the desktop's layouts. A new profile gets one group, "Default", of those layouts in order; an
/// existing group keeps what it has (other input methods too) and gets the missing layouts.
class FcitxGroupStep final : public SetupStep {
public:
    struct Options {
        std::filesystem::path profile;
        std::vector<KeyboardLayout> layouts;
        SetupMessage description;
    };
    explicit FcitxGroupStep(Options options);

    SetupMessage description() const override { return options_.description; }
    Status check(const SetupFiles& files) const override;
    void apply(SetupFiles& files) const override;
    bool changesFcitx() const override { return true; }

private:
    Options options_;
};

}  // namespace parlivox::shell
