// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace parlivox::platform {

/// Event type numbers.
enum EventType : std::uint32_t {
    /// What a tap returns for an event it takes: where the desktop lets a tap take input, the
    /// event then goes no further.
    nullEvent = 0,
    leftMouseDown = 1,
    rightMouseDown = 3,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    otherMouseDown = 25,
};

/// Bit `type` set for each requested type.
constexpr std::uint64_t eventMaskBit(std::uint32_t type) { return std::uint64_t{1} << type; }

/// Modifier flag masks of an event.
namespace EventFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace EventFlags

/// Integer fields of an event.
enum EventField : std::uint32_t {
    keyboardEventKeycode = 9,
    eventSourceUserData = 42,
    eventSourceStateID = 45,
};

/// What field 45 of an input event says about where it came from.
namespace EventSourceState {
/// Another program's synthetic input (XTest, an on-screen keyboard, a remote desktop): no hold
/// stops it, and the program cannot tell where it lands among its own keys.
inline constexpr std::int64_t privateState = -1;
/// Not said: taken for an input device.
inline constexpr std::int64_t unknown = 0;
/// An input device.
inline constexpr std::int64_t hidSystemState = 1;
}  // namespace EventSourceState

/// One input event: a type, 64-bit flags, integer fields and, for key events, a Unicode string.
class Event {
public:
    Event() = default;
    Event(std::uint32_t type, std::int64_t keyCode, std::uint64_t flags = 0)
        : type_(type), keyCode_(keyCode), flags_(flags) {}

    std::uint32_t type() const { return type_; }
    void setType(std::uint32_t type) { type_ = type; }

    std::uint64_t flags() const { return flags_; }
    void setFlags(std::uint64_t flags) { flags_ = flags; }

    std::int64_t integerValueField(std::uint32_t field) const;
    void setIntegerValueField(std::uint32_t field, std::int64_t value);

    /// The UTF-16 units this key event types instead of what its key code would give.
    const std::u16string& unicodeString() const { return unicode_; }
    void setUnicodeString(std::u16string units) { unicode_ = std::move(units); }

    bool operator==(const Event&) const = default;

private:
    std::uint32_t type_ = 0;
    std::int64_t keyCode_ = 0;
    std::int64_t userData_ = 0;
    std::uint64_t flags_ = 0;
    std::vector<std::pair<std::uint32_t, std::int64_t>> otherFields_;
    std::u16string unicode_;
};

}  // namespace parlivox::platform
