// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/XUser.h"

#include "backends/x11/X11Keymap.h"
#include "backends/x11/Xcb.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace parlivox::xsession {

namespace {

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) throw std::invalid_argument("text is not valid UTF-8");
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) throw std::invalid_argument("text is not valid UTF-8");
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

std::string utf8(char32_t point) {
    std::string text;
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
    return text;
}

/// One key press that types a character: the key, and whether Shift is held around it.
struct Stroke {
    std::uint8_t key;
    bool shift;
};

/// The stroke of the layout for a character, when it takes no more than Shift: no AltGr, and no
/// dead key, which types nothing by itself.
std::optional<Stroke> strokeFor(const x11::X11Keymap& keymap, const xkb::XkbLayoutData& layout, char32_t character) {
    const auto stroke = layout.keyStrokeFor(utf8(character), false);
    if (!stroke || stroke->deadKey || (stroke->modifiers != 0 && stroke->modifiers != 2)) return std::nullopt;
    const bool shift = stroke->modifiers == 2;
    const std::uint8_t key = keymap.keycodeOf(stroke->keyCode);
    if (key == 0 || (shift && keymap.shiftKey() == 0)) return std::nullopt;
    return Stroke{key, shift};
}

}  // namespace

XUser::XUser(const std::string& display) : connection_(display) {}

void XUser::fakeInput(std::uint8_t type, std::uint8_t detail, int x, int y) {
    xcb_test_fake_input(connection_.get(), type, detail, XCB_CURRENT_TIME, connection_.root(),
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), XCB_NONE);
}

void XUser::press(std::uint8_t key) {
    fakeInput(XCB_KEY_PRESS, key);
    connection_.sync();
}

void XUser::release(std::uint8_t key) {
    fakeInput(XCB_KEY_RELEASE, key);
    connection_.sync();
}

void XUser::tap(std::uint8_t key) {
    fakeInput(XCB_KEY_PRESS, key);
    fakeInput(XCB_KEY_RELEASE, key);
    connection_.sync();
}

std::uint8_t XUser::keyNamed(std::string_view name) {
    const auto keymap = x11::X11Keymap::serverKeymap(connection_.x11());
    const xkb_keycode_t key = xkb_keymap_key_by_name(keymap.get(), std::string(name).c_str());
    // X key codes are one byte.
    if (key == XKB_KEYCODE_INVALID || key > 255)
        throw std::runtime_error("the keymap has no key named " + std::string(name));
    return static_cast<std::uint8_t>(key);
}

void XUser::tapKeyNamed(std::string_view name) { tap(keyNamed(name)); }

void XUser::type(std::string_view text, std::chrono::milliseconds interval) {
    const auto keymap = x11::X11Keymap::fromServer(connection_.x11());
    const unsigned group = lockedGroup();
    if (group >= keymap->groups().size()) throw std::runtime_error("the keymap has no group " + std::to_string(group));
    const auto& layout = *keymap->groups()[group].layoutData;
    std::vector<Stroke> strokes;
    for (const char32_t point : codePoints(text)) {
        // The Return key types a carriage return; a line feed is what a text wants from it.
        const auto stroke = strokeFor(*keymap, layout, point == U'\n' ? U'\r' : point);
        if (!stroke) {
            throw std::runtime_error("no key types \"" + utf8(point) + "\" in the group \"" +
                                     keymap->groups()[group].description + "\"");
        }
        strokes.push_back(*stroke);
    }
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (i > 0 && interval > 0ms) {
            connection_.sync();
            std::this_thread::sleep_for(interval);
        }
        if (strokes[i].shift) fakeInput(XCB_KEY_PRESS, keymap->shiftKey());
        fakeInput(XCB_KEY_PRESS, strokes[i].key);
        fakeInput(XCB_KEY_RELEASE, strokes[i].key);
        if (strokes[i].shift) fakeInput(XCB_KEY_RELEASE, keymap->shiftKey());
    }
    connection_.sync();
}

void XUser::typeHeld(std::string_view text, std::chrono::milliseconds interval, std::chrono::milliseconds hold) {
    const auto keymap = x11::X11Keymap::fromServer(connection_.x11());
    const unsigned group = lockedGroup();
    if (group >= keymap->groups().size()) throw std::runtime_error("the keymap has no group " + std::to_string(group));
    const auto& layout = *keymap->groups()[group].layoutData;
    struct Change {
        std::chrono::milliseconds at;
        Stroke stroke;
        bool pressed;
    };
    std::vector<Change> changes;
    auto at = 0ms;
    for (const char32_t point : codePoints(text)) {
        const auto stroke = strokeFor(*keymap, layout, point == U'\n' ? U'\r' : point);
        if (!stroke) throw std::runtime_error("no key types \"" + utf8(point) + "\"");
        changes.push_back({at, *stroke, true});
        changes.push_back({at + hold, *stroke, false});
        at += interval;
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
    const auto start = std::chrono::steady_clock::now();
    for (const auto& change : changes) {
        connection_.sync();
        std::this_thread::sleep_until(start + change.at);
        if (change.pressed) {
            if (change.stroke.shift) fakeInput(XCB_KEY_PRESS, keymap->shiftKey());
            fakeInput(XCB_KEY_PRESS, change.stroke.key);
        } else {
            fakeInput(XCB_KEY_RELEASE, change.stroke.key);
            if (change.stroke.shift) fakeInput(XCB_KEY_RELEASE, keymap->shiftKey());
        }
    }
    connection_.sync();
}

std::uint8_t XUser::shiftKey(ShiftSide side) { return keyNamed(side == ShiftSide::left ? "LFSH" : "RTSH"); }

void XUser::holdShift(ShiftSide side) { press(shiftKey(side)); }

void XUser::releaseShift(ShiftSide side) { release(shiftKey(side)); }

void XUser::tapShift(ShiftSide side, std::chrono::milliseconds hold, int releasesSent) {
    const std::uint8_t key = shiftKey(side);
    press(key);
    // The person's own pace: the program under test tells a tap from a hold by this time.
    std::this_thread::sleep_for(hold);
    for (int i = 0; i < releasesSent; ++i) release(key);
}

void XUser::doubleShift(ShiftTaps timing) {
    tapShift(ShiftSide::left, timing.hold, timing.releasesSent);
    std::this_thread::sleep_for(timing.gap);
    tapShift(ShiftSide::left, timing.hold, timing.releasesSent);
}

void XUser::setKeyRepeat(bool on) {
    const std::uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(connection_.get(), XCB_KB_AUTO_REPEAT_MODE, &mode);
    connection_.sync();
}

void XUser::phraseShift(ShiftTaps timing) {
    holdShift(ShiftSide::left);
    std::this_thread::sleep_for(timing.hold);
    tapShift(ShiftSide::right, timing.hold, timing.releasesSent);
    std::this_thread::sleep_for(timing.gap);
    tapShift(ShiftSide::right, timing.hold, timing.releasesSent);
    std::this_thread::sleep_for(timing.hold);
    releaseShift(ShiftSide::left);
}

void XUser::lockGroup(unsigned group) {
    auto cookie = xcb_xkb_latch_lock_state_checked(connection_.get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                                   static_cast<std::uint8_t>(group), 0, 0, 0);
    if (auto error = x11::own(xcb_request_check(connection_.get(), cookie))) {
        throw std::runtime_error("the server refused to lock group " + std::to_string(group));
    }
}

unsigned XUser::lockedGroup() {
    auto reply = x11::own(xcb_xkb_get_state_reply(
        connection_.get(), xcb_xkb_get_state(connection_.get(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!reply) throw std::runtime_error("cannot read the keyboard state");
    return reply->lockedGroup;
}

void XUser::moveTo(int x, int y) {
    // Detail 0: absolute coordinates on the root window.
    fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
    connection_.sync();
}

void XUser::click(int x, int y, std::uint8_t button) {
    fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
    fakeInput(XCB_BUTTON_PRESS, button);
    fakeInput(XCB_BUTTON_RELEASE, button);
    connection_.sync();
}

std::optional<std::string> XUser::windowProperty(xcb_window_t window, std::string_view name) {
    return connection_.textProperty(window, name);
}

std::optional<std::string> XUser::rootProperty(std::string_view name) {
    return connection_.textProperty(connection_.root(), name);
}

xcb_window_t XUser::activeWindow() {
    const auto windows = connection_.numberProperty(connection_.root(), "_NET_ACTIVE_WINDOW");
    return windows.empty() ? XCB_NONE : windows.front();
}

xcb_window_t XUser::inputFocus() {
    auto reply =
        x11::own(xcb_get_input_focus_reply(connection_.get(), xcb_get_input_focus(connection_.get()), nullptr));
    if (!reply) throw std::runtime_error("cannot read the input focus");
    return reply->focus;
}

bool XUser::hasFocus(xcb_window_t window) {
    for (const xcb_window_t ancestor : connection_.ancestry(inputFocus())) {
        if (ancestor == window) return true;
    }
    return false;
}

bool XUser::hasWindowManager() {
    const auto check = connection_.numberProperty(connection_.root(), "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && connection_.geometry(check.front()).has_value();
}

bool XUser::activate(xcb_window_t window, std::chrono::milliseconds timeout) {
    const bool managed = hasWindowManager();
    if (managed) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = connection_.atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;  // the request comes from a pager, which window managers obey
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_.get(), 0, connection_.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        xcb_set_input_focus(connection_.get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    connection_.sync();
    // The window manager moves the focus first and says so on the root window a moment later;
    // programs that follow the active window read the latter.
    return waitUntil([&] { return hasFocus(window) && (!managed || activeWindow() == window); }, timeout);
}

Rectangle XUser::windowGeometry(xcb_window_t window) {
    auto geometry = connection_.geometry(window);
    if (!geometry) throw std::runtime_error("window " + std::to_string(window) + " does not exist");
    return *geometry;
}

}  // namespace parlivox::xsession
