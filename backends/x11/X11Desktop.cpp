#include "backends/x11/X11Desktop.h"

#include "backends/x11/X11Windows.h"
#include "backends/x11/Xcb.h"
#include "platform/KeyCodes.h"

#include <xcb/xinput.h>

namespace parlivox::x11 {

namespace {

constexpr std::uint16_t xkbEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                    XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_CONTROLS_NOTIFY;
// Of the XKB state, only the group and the locks matter; held modifiers come from the keys themselves.
constexpr std::uint16_t stateParts = XCB_XKB_STATE_PART_GROUP_STATE | XCB_XKB_STATE_PART_MODIFIER_LOCK;
constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;

}  // namespace

X11Desktop::X11Desktop(Options options, runtime::Runtime& runtime)
    : options_(std::move(options)),
      runtime_(runtime),
      reader_(X11Connection::open(options_.display)),
      control_(X11Connection::open(options_.display)),
      typer_(X11KeyTyper::create(
          X11Connection::open(options_.display), injected_,
          [this] {
              std::lock_guard lock(heldMutex_);
              return heldKeys_;
          },
          runtime)),
      hold_(*control_, runtime),
      eventSystem_(typer_, &hold_),
      notifications_(runtime),
      inputSources_(*control_, notifications_),
      keyboardType_(inputSources_),
      keyTranslation_(options_.compose),
      translator_(X11Keymap::fromServer(*reader_)) {
    // Events first, then the state they change: nothing slips through in between.
    selectEvents();
    auto state = own(
        xcb_xkb_get_state_reply(reader_->get(), xcb_xkb_get_state(reader_->get(), XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (state) {
        group_ = state->group;
        translator_.setCapsLockLocked((state->lockedMods & XCB_MOD_MASK_LOCK) != 0);
    }
    readXTestDevices();
    readRepeatControls();
    watchFocusWindow();
    inputSources_.setKeymap(translator_.keymap(), group_);
    workspace_.setInitial(ownerOf(*reader_, activeWindow(*reader_)));

    services_.events = &eventSystem_;
    services_.inputSources = &inputSources_;
    services_.keyTranslation = &keyTranslation_;
    services_.keyboardType = &keyboardType_;
    services_.workspace = &workspace_;
    services_.distributedNotifications = &notifications_;
    services_.accessibility = options_.accessibility;
    services_.pasteboard = options_.pasteboard;
    services_.defaults = options_.defaults;
    services_.sounds = options_.sounds;
    installed_.emplace(services_);

    thread_ = std::make_unique<X11EventReader>(
        *reader_, [this](const xcb_generic_event_t& event) { handle(event); }, [this] { afterBurst(); },
        [this] {
            if (options_.onDisconnect) onMain(options_.onDisconnect);
        });
}

X11Desktop::~X11Desktop() {
    thread_.reset();
    // Tasks the reader queued for the main thread find the desktop gone.
    alive_.reset();
    installed_.reset();
}

void X11Desktop::onMain(std::function<void()> task) {
    runtime_.async([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void X11Desktop::selectEvents() {
    xcb_connection_t* connection = reader_->get();
    const xcb_window_t root = reader_->root();
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
          XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
              XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS},
        hierarchy{{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
    xcb_input_xi_select_events(connection, root, 1, &raw.head);
    xcb_input_xi_select_events(connection, root, 1, &hierarchy.head);

    xcb_xkb_select_events_details_t details{};
    details.affectState = stateParts;
    details.stateDetails = stateParts;
    xcb_xkb_select_events_aux(
        connection, XCB_XKB_ID_USE_CORE_KBD, xkbEvents, 0,
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_CONTROLS_NOTIFY,
        mapParts, mapParts, &details);

    // Focus events on the root tell when some program grabs the keyboard and lets it go.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &rootEvents);
    const std::uint32_t markerEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, hold_.markerWindow(), XCB_CW_EVENT_MASK, &markerEvents);
    reader_->atom("_NET_ACTIVE_WINDOW");
    reader_->atom("_XKB_RULES_NAMES");
    reader_->flush();
}

void X11Desktop::readXTestDevices() {
    xtestDevices_.clear();
    for (const auto& device : reader_->inputDevices())
        if (device.xtest) xtestDevices_.insert(device.id);
}

void X11Desktop::readRepeatControls() {
    xcb_connection_t* connection = reader_->get();
    auto reply =
        own(xcb_xkb_get_controls_reply(connection, xcb_xkb_get_controls(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!reply) return;
    KeyRepeat::Controls controls;
    controls.enabled = (reply->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS) != 0;
    controls.delay = reply->repeatDelay;
    controls.interval = reply->repeatInterval;
    for (unsigned key = 0; key < 256; ++key) controls.perKey.set(key, (reply->perKeyRepeat[key / 8] >> (key % 8)) & 1);
    repeat_.setControls(controls);
}

void X11Desktop::deliver(platform::Event event) {
    onMain([this, event = std::move(event)] { eventSystem_.deliver(event); });
}

void X11Desktop::deliverRepeats(std::uint32_t time) {
    const auto repeats = repeat_.before(time);
    for (std::uint32_t i = 0; i < repeats.count; ++i) {
        if (auto event = translator_.key(repeats.keycode, true, false)) deliver(std::move(*event));
    }
}

void X11Desktop::publishHeldKeys() {
    std::lock_guard lock(heldMutex_);
    heldKeys_ = translator_.userModifierKeys();
}

void X11Desktop::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_GE_GENERIC) {
        handleInput(event);
    } else if (type == reader_->xkbFirstEvent()) {
        handleXkb(event);
    } else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
        // A grab moves the focus away from the focused window "as if" to the grab window, and back
        // when it ends; an ordinary move means another window is to be watched.
        const auto mode = reinterpret_cast<const xcb_focus_in_event_t&>(event).mode;
        if (mode == XCB_NOTIFY_MODE_GRAB) keyboardGrabbed_ = true;
        if (mode == XCB_NOTIFY_MODE_UNGRAB) keyboardGrabbed_ = false;
        if (mode == XCB_NOTIFY_MODE_NORMAL) focusStale_ = true;
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == hold_.markerWindow()) {
            // Every key typed while the keyboard was held has come by now: type them again.
            if (auto keys = hold_.takeHeld(); !keys.empty())
                onMain([this, keys = std::move(keys)] { typer_->replay(keys); });
            return;
        }
        if (notify.window != reader_->root()) return;
        if (notify.atom == reader_->atom("_NET_ACTIVE_WINDOW")) activeWindowStale_ = focusStale_ = true;
        if (notify.atom == reader_->atom("_XKB_RULES_NAMES")) keymapStale_ = true;
    }
}

void X11Desktop::handleInput(const xcb_generic_event_t& event) {
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != reader_->xinputOpcode()) return;
    std::optional<platform::Event> translated;
    switch (generic.event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
            const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
            const bool pressed = generic.event_type == XCB_INPUT_RAW_KEY_PRESS;
            const auto keycode = static_cast<std::uint8_t>(raw.detail);
            // Only XTest input can be ours; what the program sent comes back in the order it went out.
            const auto sent = xtestDevices_.count(raw.sourceid) != 0 ? injected_.match(keycode, pressed) : std::nullopt;
            const bool injected = sent == InjectedEvents::Kind::own;
            const bool replayed = sent == InjectedEvents::Kind::heldByUser;
            const bool modifier = translator_.keymap()->modifierRole(keycode) != ModifierRole::none;
            if (!injected) hold_.raw(raw.sourceid, keycode, pressed);
            const bool secret = !injected && (keyboardGrabbed_ || passwordFieldFocused_);
            if (secret) {
                // Followed, so the state is right afterwards, but never handed on.
                repeat_.before(raw.time);
            } else {
                deliverRepeats(raw.time);
            }
            translated = translator_.key(keycode, pressed, injected);
            if (secret) translated.reset();
            if (translated && replayed)
                translated->setIntegerValueField(platform::eventSourceUserData, platform::heldInputTag);
            // The program's own keys take over the repeat too; modifiers never repeat.
            if (!modifier) repeat_.key(keycode, pressed, raw.time);
            if (modifier && !injected) publishHeldKeys();
            break;
        }
        case XCB_INPUT_RAW_BUTTON_PRESS: {
            const auto& raw = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
            deliverRepeats(raw.time);
            translated = translator_.buttonPress(raw.detail);
            break;
        }
        case XCB_INPUT_HIERARCHY:
            readXTestDevices();
            break;
        default:
            break;
    }
    if (translated) deliver(std::move(*translated));
}

void X11Desktop::handleXkb(const xcb_generic_event_t& event) {
    // Every XKB event carries its kind in the second byte.
    const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(&event)[1];
    switch (kind) {
        case XCB_XKB_STATE_NOTIFY: {
            const auto& state = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
            translator_.setCapsLockLocked((state.lockedMods & XCB_MOD_MASK_LOCK) != 0);
            if (state.group != group_) {
                group_ = state.group;
                onMain([this, group = group_] { inputSources_.groupChanged(group); });
            }
            break;
        }
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
            keymapStale_ = true;
            break;
        case XCB_XKB_CONTROLS_NOTIFY:
            readRepeatControls();
            break;
        case XCB_XKB_MAP_NOTIFY: {
            // Spare keys the typer binds for a moment change the map too; only keys that mean
            // something here call for a new snapshot.
            const auto& map = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event);
            const auto& keymap = *translator_.keymap();
            if ((map.changed & ~(XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_KEY_TYPES)) != 0) {
                keymapStale_ = true;
                break;
            }
            for (unsigned key = map.firstKeySym; key < unsigned{map.firstKeySym} + map.nKeySyms && key < 256; ++key) {
                const auto code = static_cast<std::uint8_t>(key);
                if (keymap.virtualKeyCode(code) != platform::KeyCodes::unmapped ||
                    keymap.modifierRole(code) != ModifierRole::none)
                    keymapStale_ = true;
            }
            break;
        }
        default:
            break;
    }
}

void X11Desktop::watchFocusWindow() {
    xcb_connection_t* connection = reader_->get();
    auto focus = own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    // The root is watched anyway, and "pointer root" and "none" are no windows.
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == reader_->root()) window = XCB_NONE;
    if (window == focusWindow_) return;
    // Only this client's selection changes; the window's own program keeps its events.
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    if (focusWindow_ != XCB_NONE) xcb_change_window_attributes(connection, focusWindow_, XCB_CW_EVENT_MASK, &none);
    const std::uint32_t focusEvents = XCB_EVENT_MASK_FOCUS_CHANGE;
    if (window != XCB_NONE) xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &focusEvents);
    focusWindow_ = window;
    reader_->flush();
}

void X11Desktop::afterBurst() {
    if (focusStale_) {
        focusStale_ = false;
        watchFocusWindow();
    }
    if (keymapStale_) {
        keymapStale_ = false;
        try {
            auto keymap = X11Keymap::fromServer(*reader_);
            translator_.setKeymap(keymap);
            typer_->keymapChanged();
            onMain([this, keymap = std::move(keymap), group = group_] { inputSources_.setKeymap(keymap, group); });
        } catch (const X11Error&) {
            // The keymap in use stays; the next change tries again.
        }
    }
    if (activeWindowStale_) {
        activeWindowStale_ = false;
        onMain([this, owner = ownerOf(*reader_, activeWindow(*reader_))] { workspace_.activeWindowChanged(owner); });
    }
}

}  // namespace parlivox::x11
