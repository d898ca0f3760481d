// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace parlivox::platform {

/// Whether a program's name (a window's class or instance, an input context's program) is one of
/// the terminal emulators people use, in any case: there a typed word is a command, and Ctrl+C
/// interrupts it.
bool isTerminalName(std::string_view name);

}  // namespace parlivox::platform
