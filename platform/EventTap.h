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

/// A tap's source on the main loop.
class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;
};

enum class TapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
enum class TapOptions : std::uint32_t { defaultTap = 0, listenOnly = 1 };

/// The callback receives the type (which may be one of the tap-disabled notices) and the event.
using TapCallback = std::function<Event&(std::uint32_t type, Event& event)>;

/// The event services: taps and synthetic events.
class EventSystem {
public:
    virtual ~EventSystem() = default;

    /// Returns no tap when the process may not watch input.
    virtual std::shared_ptr<EventTap> createTap(EventTapLocation location, TapPlacement placement, TapOptions options,
                                                std::uint64_t eventMask, TapCallback callback) = 0;
    virtual std::shared_ptr<RunLoopSource> createRunLoopSource(const std::shared_ptr<EventTap>& tap) = 0;
    virtual void addToMainLoop(const std::shared_ptr<RunLoopSource>& source) = 0;
    virtual void removeFromMainLoop(const std::shared_ptr<RunLoopSource>& source) = 0;

    /// An event source with the HID system state, or none.
    virtual std::shared_ptr<EventSource> createSource() = 0;
    /// A key event (type keyDown or keyUp) with the given key code, or none.
    virtual std::unique_ptr<Event> createKeyboardEvent(const EventSource* source, std::uint16_t keyCode,
                                                       bool keyDown) = 0;
    /// Injects an event into the system's event stream. Callable from any thread.
    virtual void post(EventTapLocation location, const Event& event) = 0;
};

}  // namespace parlivox::platform
