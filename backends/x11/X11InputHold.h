#pragma once

#include "runtime/Runtime.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace parlivox::x11 {

class X11Connection;

/// Holds the user's keyboards back from the applications for the length of a conversion: every
/// physical keyboard is grabbed on its own (XInput 2 device grabs), while the XTEST devices the
/// program types through stay free. The keys typed meanwhile are recorded from the raw events and
/// typed again after the release, so they reach the application after the converted text.
class X11InputHold {
public:
    using Key = std::pair<std::uint8_t, bool>;  // X key code, pressed

    X11InputHold(X11Connection& control, runtime::Runtime& runtime);
    ~X11InputHold();
    X11InputHold(const X11InputHold&) = delete;
    X11InputHold& operator=(const X11InputHold&) = delete;

    /// Main thread.
    void hold();
    void release();

    /// The window whose property change marks, in the reader's event stream, the moment the grabs
    /// ended: every key recorded before it was held.
    xcb_window_t markerWindow() const { return marker_; }

    /// Reader thread: a user's raw key event; recorded when its device is held.
    void raw(std::uint16_t sourceDevice, std::uint8_t keycode, bool pressed);
    /// Reader thread: the release's marker arrived; the keys recorded since the hold, to type again.
    std::vector<Key> takeHeld();

private:
    X11Connection& control_;
    runtime::Runtime& runtime_;
    xcb_window_t marker_ = XCB_NONE;
    bool holding_ = false;                   // main thread
    std::vector<std::uint16_t> grabbed_;     // main thread
    std::shared_ptr<runtime::Timer> limit_;  // main thread: ends a hold that lasts too long

    std::mutex mutex_;
    std::set<std::uint16_t> recording_;  // devices whose keys are held, until the marker
    std::vector<Key> held_;
};

}  // namespace parlivox::x11
