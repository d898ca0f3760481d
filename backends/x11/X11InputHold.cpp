#include "backends/x11/X11InputHold.h"

#include "backends/x11/X11Connection.h"
#include "backends/x11/Xcb.h"
#include "platform/EventTap.h"

#include <xcb/xinput.h>

#include <cstdlib>

namespace parlivox::x11 {

namespace {
constexpr const char* markerProperty = "_PARLIVOX_HOLD_END";
}  // namespace

X11InputHold::X11InputHold(X11Connection& control, runtime::Runtime& runtime) : control_(control), runtime_(runtime) {
    xcb_connection_t* connection = control_.get();
    marker_ = xcb_generate_id(connection);
    xcb_create_window(connection, 0, marker_, control_.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    control_.atom(markerProperty);
    // Made before anyone else asks for its events.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

X11InputHold::~X11InputHold() {
    if (limit_) limit_->invalidate();
    // Never leave a keyboard grabbed behind.
    for (const auto device : grabbed_) xcb_input_xi_ungrab_device(control_.get(), XCB_CURRENT_TIME, device);
    xcb_destroy_window(control_.get(), marker_);
    control_.flush();
}

void X11InputHold::hold() {
    if (holding_) return;
    holding_ = true;
    xcb_connection_t* connection = control_.get();
    for (const auto& [device, slaveKeyboard, xtest] : control_.inputDevices()) {
        // The program's own typing goes through XTEST: held, it would never reach the application.
        if (!slaveKeyboard || xtest) continue;
        // No events asked for: the keys are recorded from the raw events every client may see.
        const std::uint32_t noEvents = 0;
        auto reply = own(xcb_input_xi_grab_device_reply(
            connection,
            xcb_input_xi_grab_device(connection, control_.root(), XCB_CURRENT_TIME, XCB_NONE, device,
                                     XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                     XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &noEvents),
            nullptr));
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) grabbed_.push_back(device);
    }
    {
        std::lock_guard lock(mutex_);
        recording_.insert(grabbed_.begin(), grabbed_.end());
    }
    limit_ = runtime_.scheduleTimer(platform::userInputHoldLimit, false, [this] { release(); });
}

void X11InputHold::release() {
    if (!holding_) return;
    holding_ = false;
    limit_->invalidate();
    xcb_connection_t* connection = control_.get();
    for (const auto device : grabbed_) xcb_input_xi_ungrab_device(connection, XCB_CURRENT_TIME, device);
    grabbed_.clear();
    // After the ungrabs, in the server's order: the reader sees every held key before this.
    const std::uint32_t any = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, marker_, control_.atom(markerProperty), XCB_ATOM_CARDINAL,
                        32, 1, &any);
    control_.flush();
}

void X11InputHold::raw(std::uint16_t sourceDevice, std::uint8_t keycode, bool pressed) {
    std::lock_guard lock(mutex_);
    if (recording_.count(sourceDevice) != 0) held_.emplace_back(keycode, pressed);
}

std::vector<X11InputHold::Key> X11InputHold::takeHeld() {
    std::lock_guard lock(mutex_);
    recording_.clear();
    auto held = std::move(held_);
    held_.clear();
    return held;
}

}  // namespace parlivox::x11
