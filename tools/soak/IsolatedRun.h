// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/soak/SessionCheck.h"

namespace parlivox::soak {

/// `runChecked` in a child process, so that a crash, a sanitizer report, a leak or a hang of more
/// than `timeoutSeconds` is a failure ("crash") of the step it happened in, with what the child
/// wrote on standard error.
Outcome runIsolated(const SessionSetup& setup, const LayoutFacts& facts, const std::vector<Step>& steps,
                    const Sabotage& sabotage = {}, unsigned timeoutSeconds = 600);

}  // namespace parlivox::soak
