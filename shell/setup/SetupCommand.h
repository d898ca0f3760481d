// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Translatable.h"
#include "shell/setup/DesktopSetup.h"

#include <istream>
#include <ostream>

namespace parlivox::shell {

/// `parlivox --setup` and `parlivox --setup --undo` on a terminal: says what it finds, one line a
/// step, asks before it changes anything (unless told yes beforehand), then says what it did.
class SetupCommand {
public:
    struct Options {
        bool undo = false;
        bool assumeYes = false;
    };

    SetupCommand(DesktopSetup& setup, platform::Translate translate);

    /// The exit status: 0 once everything is done (or was already), 1 when a step failed or
    /// cannot be done here, or the changes were declined.
    int run(Options options, std::istream& in, std::ostream& out);

private:
    int setUp(bool assumeYes, std::istream& in, std::ostream& out);
    int undo(bool assumeYes, std::istream& in, std::ostream& out);
    bool consents(std::istream& in, std::ostream& out, const SetupMessage& question) const;
    void print(std::ostream& out, const SetupMessage& line) const;

    DesktopSetup& setup_;
    platform::Translate translate_;
};

}  // namespace parlivox::shell
