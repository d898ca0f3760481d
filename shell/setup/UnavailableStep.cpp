// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/UnavailableStep.h"

namespace parlivox::shell {

UnavailableStep::UnavailableStep(SetupMessage description, SetupMessage reason)
    : description_(std::move(description)), reason_(std::move(reason)) {}

}  // namespace parlivox::shell
