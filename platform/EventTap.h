// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace parlivox::platform {

/// A system-wide event tap. The callback runs on the main thread once the tap's run-loop
/// source is attached and the tap is enabled; it returns the event to pass on.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void enable(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

/// A tap's source on the main loop. Kept though it carries nothing: a tap whose source could not be
/// made stays off, while the monitor still follows the layouts.
class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
};

enum class TapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
enum class TapOptions : std::uint32_t { defaultTap = 0, listenOnly = 1 };

/// The callback receives the type and the event.
using TapCallback = std::function<Event&(std::uint32_t type, Event& event)>;

/// The event services: taps and synthetic events.
class EventSystem {
public:
    virtual ~EventSystem() = default;

    /// Returns no tap when the process may not watch input.
    virtual std::shared_ptr<EventTap> createTap(TapPlacement placement, TapOptions options, std::uint64_t eventMask,
                                                TapCallback callback) = 0;
    virtual std::shared_ptr<RunLoopSource> createRunLoopSource(const std::shared_ptr<EventTap>& tap) = 0;
    virtual void addToMainLoop(const std::shared_ptr<RunLoopSource>& source) = 0;
    virtual void removeFromMainLoop(const std::shared_ptr<RunLoopSource>& source) = 0;

    /// A key event (type keyDown or keyUp) with the given key code, or none.
    virtual std::unique_ptr<Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) = 0;
    /// Injects an event into the system's event stream. Callable from any thread. False when the
    /// event was refused and nothing of it sent: a shortcut that would interrupt a terminal, or an
    /// erase that other input, which reached the application since the hold began, makes unsafe.
    virtual bool post(const Event& event) = 0;

    /// Holds the user's keyboards back from the applications until `releaseUserInput()`. The hold
    /// takes a moment to take effect; `whenHeld` then runs on the main thread. Every event the taps
    /// hear before `whenHeld` reached the applications; after it, the taps hear only what no hold
    /// can stop (other programs' synthetic input, the mouse), and the keys held come to the
    /// applications and, tagged with `heldInputTag`, to the taps after the release, in the order
    /// typed and after everything posted meanwhile. A backend whose hold could leave the real
    /// keyboard dead ends one that lasts longer than `userInputHoldLimit` seconds by itself.
    /// Main thread.
    virtual void holdUserInput(std::function<void()> whenHeld) = 0;
    virtual void releaseUserInput() = 0;

    /// Main thread: runs `done` once everything posted so far has reached the focused field, with
    /// true when the field shows it and false when the platform knows it does not. A platform that
    /// cannot tell answers true at once.
    virtual void whenDelivered(std::function<void(bool shown)> done) { done(true); }

    /// Whether what posted key events type depends on the layout in place (keys the layout turns
    /// into text), rather than reaching the field as the text they carry (an input method's commit).
    virtual bool typesThroughLayout() const { return true; }

    /// Whether a key the tap takes stays from the field until the program hands it on, as inside
    /// an input method; elsewhere the application has each key by the time the tap hears it.
    virtual bool keepsTakenKeys() const { return false; }
};

/// No conversion takes this long; a keyboard held longer would look dead to the user.
inline constexpr double userInputHoldLimit = 3.0;

/// Written into the source user-data field (42) of every event the key simulator posts, so the
/// event tap can recognise the program's own typing. "PrlvxKey" in ASCII: a value no ordinary
/// keyboard event carries there.
inline constexpr std::int64_t syntheticEventTag = 0x50726C76784B6579;

/// The user-data field (42) of a key event handed on after a hold: the user typed it while the
/// keyboard was held. "PrlvHeld" in ASCII.
inline constexpr std::int64_t heldInputTag = 0x50726C7648656C64;

}  // namespace parlivox::platform
