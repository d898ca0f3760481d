// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

namespace parlivox::x11 {

/// The master keyboard as the applications see it, put together from two of the server's streams:
/// raw input, which says which device sent each key, and the RECORD extension's copy of what the
/// master went on to process. The master drops a second press of a key that is already down (a
/// key held on another device, or the press of a key whose release a grab kept) and the release
/// of one that is up, and it adds the server's auto-repeats, which raw input never shows.
///
/// Both streams keep the server's order, but they come on two connections. Each raw event the
/// master processes has its copy in the record; a repeat is handed on once every raw event whose
/// copy came before it has been. Reader thread only.
class MasterKeyboard {
public:
    using Keys = std::bitset<256>;

    /// The keys down when the reader starts, as the server's keymap state says.
    void setInitialKeys(const Keys& down);

    /// A raw key of the master: whether the master processes it.
    bool rawKey(std::uint8_t keycode, bool pressed);
    /// A raw button press of the master, which is always processed.
    void rawButton() {}

    /// The server's repeat delay, in milliseconds.
    void setRepeatDelay(std::uint32_t delay) { repeatDelay_ = delay; }

    /// The record's copy of what the master processed: a key press or release, or a button press,
    /// at the server's `time`.
    void recorded(bool key, bool pressed, std::uint8_t detail, std::uint32_t time);

    /// Whether the copy of the next raw event to be handed on has arrived: every repeat that came
    /// before it is known then.
    bool hasCopyOfNext() const { return copies_ > handedOn_; }
    /// The repeats (their key codes) that came before every raw event not handed on yet, in order;
    /// each is returned once.
    std::vector<std::uint8_t> takeRepeats();
    /// The next raw event the master processes is handed on now.
    void handOn() { ++handedOn_; }
    /// The next raw event is handed on although its copy did not come in time: none is awaited for
    /// it any more, or every later one would wait too.
    void handOnUncopied() {}

    /// The keys down on the master now, as far as the raw events handed on tell.
    const Keys& keysDown() const { return rawDown_; }

private:
    struct Recorded {
        bool repeat;
        std::uint8_t keycode;
    };

    Keys rawDown_;
    Keys recordedDown_;
    std::array<std::uint32_t, 256> recordedPressAt_{};
    std::uint32_t repeatDelay_ = 660;
    std::deque<Recorded> pending_;
    std::uint64_t handedOn_ = 0;  // raw events processed by the master, handed on so far
    std::uint64_t copies_ = 0;    // their copies that arrived
    std::uint64_t matched_ = 0;   // copies taken out of pending_
};

}  // namespace parlivox::x11
