// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupStep.h"

namespace parlivox::shell {

/// A change the setup cannot make here, with the reason and what the user can do instead.
class UnavailableStep final : public SetupStep {
public:
    UnavailableStep(SetupMessage description, SetupMessage reason);

    SetupMessage description() const override { return description_; }
    Status check(const SetupFiles&) const override { return {State::impossible, reason_}; }
    void apply(SetupFiles&) const override { throw SetupError(reason_); }

private:
    SetupMessage description_;
    SetupMessage reason_;
};

}  // namespace parlivox::shell
