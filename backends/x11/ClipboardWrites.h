// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

namespace parlivox::x11 {

/// How often other clients took the CLIPBOARD selection, by who they were: the client that owns
/// the window with the keyboard focus (the application in front), or any other. The reader counts
/// them as the server tells; the main thread reads the counts.
struct ClipboardWrites {
    std::atomic<std::uint64_t> byFocusedClient{0};
    std::atomic<std::uint64_t> byOthers{0};
};

}  // namespace parlivox::x11
