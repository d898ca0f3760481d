// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/SetupFiles.h"
#include "shell/setup/SetupMessage.h"

#include <optional>

namespace parlivox::shell {

/// One change the setup makes, to one file: it can tell whether it is needed and make it. A
/// step that is done already changes nothing, so running the setup again does nothing.
class SetupStep {
public:
    enum class State { done, needed, impossible };
    struct Status {
        State state = State::needed;
        /// Why it cannot be done, for State::impossible.
        std::optional<SetupMessage> reason{};
    };

    virtual ~SetupStep() = default;

    /// What the step makes true, for a line of its own.
    virtual SetupMessage description() const = 0;
    /// Reads only; throws SetupError when a file is in the way.
    virtual Status check(const SetupFiles& files) const = 0;
    /// Throws SetupError, leaving the file as it was.
    virtual void apply(SetupFiles& files) const = 0;
    /// Whether it writes fcitx5's own files, which a running fcitx5 writes over when it quits.
    virtual bool changesFcitx() const { return false; }
};

}  // namespace parlivox::shell
