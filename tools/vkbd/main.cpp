// SPDX-License-Identifier: GPL-3.0-or-later
// A virtual keyboard and pointer for tests on Wayland compositors. On wlroots (sway): one
// zwp_virtual_keyboard_v1 with a fixed evdev "us" keymap, kept for the whole run, so every key
// means the same physical key whatever layout the input method uses, and a
// zwlr_virtual_pointer_v1. On KWin, which offers no virtual keyboard: its fake input device,
// whose keys go through KWin's own keymap and modifier state as a real keyboard's do. Commands on
// standard input, one per line:
//   press CODE     an evdev key code goes down
//   release CODE   and up
//   move X Y       the pointer goes to X, Y (pixels of the first output, from its top left corner)
//   click X Y      and its left button is pressed and released there
//   size           answered "size W H": the first output's size in pixels, 0 0 when not known
//   quit
// Each command is answered "ok" once the compositor has taken it (or "error ..."); "ready" comes
// first, once the keyboard exists. The modifier state goes with the keys, as a keyboard's would.

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The protocol's two interfaces, as virtual-keyboard-unstable-v1 defines them.
extern const wl_interface virtualKeyboardInterface;

const wl_interface* createTypes[] = {&wl_seat_interface, &virtualKeyboardInterface};
const wl_message managerRequests[] = {{"create_virtual_keyboard", "on", createTypes}};
const wl_interface managerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};

const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr};
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", noTypes},
};
const wl_interface virtualKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr};

// KWin's fake input (org_kde_kwin_fake_input, version 4), up to the request for keys.
const wl_message fakeInputRequests[] = {
    {"authenticate", "ss", noTypes},  {"pointer_motion", "ff", noTypes},
    {"button", "uu", noTypes},        {"axis", "uf", noTypes},
    {"touch_down", "2uff", noTypes},  {"touch_motion", "2uff", noTypes},
    {"touch_up", "2u", noTypes},      {"touch_cancel", "2", noTypes},
    {"touch_frame", "2", noTypes},    {"pointer_motion_absolute", "3ff", noTypes},
    {"keyboard_key", "4uu", noTypes},
};
const wl_interface fakeInputInterface = {"org_kde_kwin_fake_input", 4, 11, fakeInputRequests, 0, nullptr};
enum FakeInputRequest : std::uint32_t {
    authenticateRequest = 0,
    buttonRequest = 2,
    pointerMotionAbsoluteRequest = 9,
    keyboardKeyRequest = 10,
};

enum KeyboardRequest : std::uint32_t { keymapRequest = 0, keyRequest = 1, modifiersRequest = 2, destroyRequest = 3 };

// wlr-virtual-pointer-unstable-v1, up to the requests the tests use.
extern const wl_interface virtualPointerInterface;
const wl_interface* createPointerTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_message pointerManagerRequests[] = {{"create_virtual_pointer", "?on", createPointerTypes}};
const wl_interface pointerManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, pointerManagerRequests, 0, nullptr};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes}, {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes}, {"axis", "uuf", noTypes},
    {"frame", "", noTypes},
};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 5, pointerRequests, 0, nullptr};
enum PointerRequest : std::uint32_t {
    motionAbsoluteRequest = 1,
    pointerButtonRequest = 2,
    frameRequest = 4,
};
constexpr std::uint32_t leftButton = 0x110;  // BTN_LEFT
constexpr std::uint32_t keymapFormatXkbV1 = 1;
// Evdev codes are X key codes less 8.
constexpr std::uint32_t evdevOffset = 8;

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
    wl_proxy* pointerManager = nullptr;
    wl_proxy* fakeInput = nullptr;
    wl_output* output = nullptr;
    std::int32_t outputWidth = 0;
    std::int32_t outputHeight = 0;
};

void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t) {}
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        globals->outputWidth = width;
        globals->outputHeight = height;
    }
}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, std::int32_t) {}
void outputText(void*, wl_output*, const char*) {}
const wl_output_listener outputListener = {outputGeometry, outputMode, outputDone, outputScale, outputText, outputText};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, managerInterface.name) == 0) {
        globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
    } else if (std::strcmp(interface, pointerManagerInterface.name) == 0) {
        globals->pointerManager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &pointerManagerInterface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && !globals->output) {
        globals->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        wl_output_add_listener(globals->output, &outputListener, globals);
    } else if (std::strcmp(interface, fakeInputInterface.name) == 0 && version >= 4) {
        globals->fakeInput = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &fakeInputInterface, 4));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

int fail(const std::string& message) {
    std::cerr << "parlivox-vkbd: " << message << '\n';
    return 1;
}

/// Answers the commands on standard input until "quit", each key sent by `key`, each pointer
/// motion by `move` and each button by `button`, and acknowledged once the compositor has taken it.
template <typename SendKey, typename Move, typename Button>
int serve(wl_display* display, const Globals& globals, SendKey key, Move move, Button button) {
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::uint32_t code = 0;
        words >> command;
        if (command == "quit") break;
        if (command == "size") {
            std::cout << "size " << globals.outputWidth << ' ' << globals.outputHeight << std::endl;
            continue;
        }
        if (command == "move" || command == "click") {
            std::uint32_t x = 0, y = 0;
            if (!(words >> x >> y)) {
                std::cout << "error no place: " << line << std::endl;
                continue;
            }
            move(x, y);
            if (command == "click") {
                button(true);
                button(false);
            }
        } else if ((command != "press" && command != "release") || !(words >> code)) {
            std::cout << "error unknown command: " << line << std::endl;
            continue;
        } else {
            key(code, command == "press");
        }
        if (wl_display_roundtrip(display) < 0) return fail("the connection to the compositor broke");
        std::cout << "ok" << std::endl;
    }
    return 0;
}

int runVirtualKeyboard(wl_display* display, const Globals& globals) {
    auto* keyboard = wl_proxy_marshal_constructor(globals.manager, 0, &virtualKeyboardInterface, globals.seat, nullptr);

    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    if (!keymap) return fail("cannot compile the us keymap");
    std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1),
                                                     &std::free);
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = memfd_create("parlivox-vkbd-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size)) return fail("cannot pass the keymap");
    wl_proxy_marshal(keyboard, keymapRequest, keymapFormatXkbV1, fd, static_cast<std::uint32_t>(size));
    close(fd);
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), &xkb_state_unref);
    if (wl_display_roundtrip(display) < 0) return fail("the compositor refused the keyboard");

    wl_proxy* pointer =
        globals.pointerManager
            ? wl_proxy_marshal_constructor(globals.pointerManager, 0, &virtualPointerInterface, globals.seat, nullptr)
            : nullptr;
    std::uint32_t time = 0;
    const auto move = [&](std::uint32_t x, std::uint32_t y) {
        if (!pointer) return;
        wl_proxy_marshal(pointer, motionAbsoluteRequest, time += 10, x, y,
                         static_cast<std::uint32_t>(globals.outputWidth),
                         static_cast<std::uint32_t>(globals.outputHeight));
        wl_proxy_marshal(pointer, frameRequest);
    };
    const auto button = [&](bool down) {
        if (!pointer) return;
        wl_proxy_marshal(pointer, pointerButtonRequest, time += 10, leftButton, down ? 1u : 0u);
        wl_proxy_marshal(pointer, frameRequest);
    };
    const int status = serve(
        display, globals,
        [&](std::uint32_t code, bool down) {
            // The compositor applies no keys to a virtual keyboard's modifiers: they are sent along.
            const auto changed =
                xkb_state_update_key(state.get(), code + evdevOffset, down ? XKB_KEY_DOWN : XKB_KEY_UP);
            wl_proxy_marshal(keyboard, keyRequest, time += 10, code, down ? 1u : 0u);
            if (changed != 0) {
                wl_proxy_marshal(keyboard, modifiersRequest,
                                 xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED),
                                 xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LATCHED),
                                 xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED),
                                 xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE));
            }
        },
        move, button);
    wl_proxy_marshal(keyboard, destroyRequest);
    wl_proxy_destroy(keyboard);
    return status;
}

int runFakeInput(wl_display* display, const Globals& globals) {
    wl_proxy_marshal(globals.fakeInput, authenticateRequest, "parlivox-vkbd", "typing in tests");
    if (wl_display_roundtrip(display) < 0) return fail("the compositor refused the fake input");
    return serve(
        display, globals,
        [&](std::uint32_t code, bool down) {
            wl_proxy_marshal(globals.fakeInput, keyboardKeyRequest, code, down ? 1u : 0u);
        },
        [&](std::uint32_t x, std::uint32_t y) {
            wl_proxy_marshal(globals.fakeInput, pointerMotionAbsoluteRequest, wl_fixed_from_int(static_cast<int>(x)),
                             wl_fixed_from_int(static_cast<int>(y)));
        },
        [&](bool down) { wl_proxy_marshal(globals.fakeInput, buttonRequest, leftButton, down ? 1u : 0u); });
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return fail("cannot connect to the Wayland display");
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    // The output's modes.
    wl_display_roundtrip(display);
    int status = 0;
    if (globals.seat && globals.manager) {
        status = runVirtualKeyboard(display, globals);
    } else if (globals.fakeInput) {
        status = runFakeInput(display, globals);
    } else {
        return fail("the compositor offers neither a virtual keyboard nor a fake input device");
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
