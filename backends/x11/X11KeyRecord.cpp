// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11KeyRecord.h"

#include "backends/x11/Xcb.h"

#include <xcb/record.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace parlivox::x11 {

namespace {

// The category of recorded protocol that the server sent to a client, device events among it.
constexpr std::uint8_t fromServer = 0;
constexpr std::size_t eventSize = 32;

xcb_connection_t* connect(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

}  // namespace

std::unique_ptr<X11KeyRecord> X11KeyRecord::open(const std::string& display) {
    xcb_connection_t* control = connect(display);
    if (!control) return nullptr;
    xcb_connection_t* data = connect(display);
    const auto* extension = xcb_get_extension_data(control, &xcb_record_id);
    if (!data || !extension || !extension->present) {
        if (data) xcb_disconnect(data);
        xcb_disconnect(control);
        return nullptr;
    }
    const std::uint32_t context = xcb_generate_id(control);
    xcb_record_range_t range{};
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_BUTTON_PRESS;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    auto error =
        own(xcb_request_check(control, xcb_record_create_context_checked(control, context, 0, 1, 1, &clients, &range)));
    if (error) {
        xcb_disconnect(data);
        xcb_disconnect(control);
        return nullptr;
    }
    const auto cookie = xcb_record_enable_context(data, context);
    xcb_flush(data);
    return std::unique_ptr<X11KeyRecord>(new X11KeyRecord(control, data, context, cookie.sequence));
}

X11KeyRecord::X11KeyRecord(xcb_connection_t* control, xcb_connection_t* data, std::uint32_t context, unsigned sequence)
    : control_(control), data_(data), context_(context), sequence_(sequence) {}

X11KeyRecord::~X11KeyRecord() {
    xcb_record_disable_context(control_, context_);
    xcb_record_free_context(control_, context_);
    // Once the server has done so, the data connection has nothing more to come.
    std::free(xcb_get_input_focus_reply(control_, xcb_get_input_focus(control_), nullptr));
    xcb_disconnect(data_);
    xcb_disconnect(control_);
}

int X11KeyRecord::descriptor() const { return xcb_get_file_descriptor(data_); }

bool X11KeyRecord::read(std::vector<Event>& events) {
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(data_, sequence_, &reply, &error) == 0 || (!reply && !error)) break;
        std::free(error);
        if (!reply) continue;
        auto data = own(static_cast<xcb_record_enable_context_reply_t*>(reply));
        if (data->category != fromServer) continue;
        const auto length = static_cast<std::size_t>(xcb_record_enable_context_data_length(data.get()));
        const std::uint8_t* bytes = xcb_record_enable_context_data(data.get());
        for (std::size_t at = 0; at + eventSize <= length; at += eventSize) {
            const std::uint8_t type = bytes[at] & 0x7F;
            if (type < XCB_KEY_PRESS || type > XCB_BUTTON_PRESS) continue;
            std::uint32_t time;
            std::memcpy(&time, bytes + at + 4, sizeof time);
            events.push_back({type != XCB_BUTTON_PRESS, type != XCB_KEY_RELEASE, bytes[at + 1], time});
        }
    }
    return xcb_connection_has_error(data_) == 0;
}

bool X11KeyRecord::wait(std::chrono::milliseconds timeout) {
    pollfd descriptor{xcb_get_file_descriptor(data_), POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
    return ready > 0;
}

}  // namespace parlivox::x11
