// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11Keymap.h"

#include <memory>
#include <string>

namespace parlivox::x11::test {

/// A keymap compiled from xkeyboard-config as an X server would build it from its rules names,
/// and the snapshot the backend takes of it.
std::shared_ptr<const X11Keymap> compiledKeymap(const std::string& layouts, const std::string& variants = ",",
                                                const std::string& model = "pc105", const std::string& options = "");

}  // namespace parlivox::x11::test
