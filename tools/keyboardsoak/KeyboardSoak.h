// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/keyboardsoak/Tally.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace parlivox::keyboardsoak {

struct Options {
    std::string program;     // parlivox
    std::string testWindow;  // parlivox-testwindow
    std::size_t conversions = 1000;
    std::uint64_t seed = 1;
    /// Each conversion that came out wrong, and a line every hundred.
    std::ostream* report = nullptr;
};

/// Conversions as a person makes them on a keyboard of the computer's own (the nested server's,
/// its repeats the inner server's): words of 2 to 30 letters in either layout, sometimes with a
/// letter held inside; a double Shift; typing on 0 to 300 ms after it, sometimes with a key held
/// across the conversion; sometimes the window busy for a moment. Each field is compared with what
/// the person meant: the word converted as the field showed it, then what was typed on, in the
/// layout the conversion switched to.
Totals run(const Options& options);

}  // namespace parlivox::keyboardsoak
