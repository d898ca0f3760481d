// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace parlivox::x11 {

/// The messages the typer sends the reader through the server, to mark moments in its stream of
/// events (data: the kind, the mark's number, and what the kind says).
enum class ReaderMessage : std::uint32_t {
    /// The keyboards are held from here on; then the number of the hold.
    holdStarted = 1,
    /// Only a mark for ReaderSync.
    mark = 2,
};
inline constexpr const char* readerMessageType = "_PARLIVOX_READER";

/// Lets the typer know that the reader has handled every event the server sent before a given
/// moment: the typer marks the moment with a message through the server, the reader
/// acknowledges the mark when it gets there.
class ReaderSync {
public:
    /// Typer thread: the number of a new mark.
    std::uint32_t nextMark();
    /// Reader thread: the mark has arrived.
    void acknowledge(std::uint32_t mark);
    /// Typer thread: false when the reader has not got to the mark in time.
    bool waitFor(std::uint32_t mark, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::uint32_t next_ = 0;
    std::uint32_t acknowledged_ = 0;
};

}  // namespace parlivox::x11
