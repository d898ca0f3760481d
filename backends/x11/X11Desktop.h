#pragma once

#include "backends/x11/InjectedEvents.h"
#include "backends/x11/KeyRepeat.h"
#include "backends/x11/X11Connection.h"
#include "backends/x11/X11EventReader.h"
#include "backends/x11/X11EventSystem.h"
#include "backends/x11/X11EventTranslator.h"
#include "backends/x11/X11InputSources.h"
#include "backends/x11/X11KeyTyper.h"
#include "backends/x11/X11Workspace.h"
#include "backends/xkb/XkbKeyTranslationService.h"
#include "platform/MainQueueNotificationCenter.h"
#include "platform/Platform.h"
#include "runtime/Runtime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace parlivox::x11 {

struct X11DesktopOptions {
    /// The display to open; $DISPLAY when empty.
    std::string display;
    /// Services that come from elsewhere (Qt, D-Bus); none leaves the engine without them.
    platform::Pasteboard* pasteboard = nullptr;
    platform::Accessibility* accessibility = nullptr;
    platform::DefaultsStore* defaults = nullptr;
    platform::SoundService* sounds = nullptr;
    /// How dead keys join the keys after them: as the applications join them, by the Compose
    /// table of the user's locale.
    std::shared_ptr<const xkb::XkbComposeTable> compose = xkb::XkbComposeTable::forCurrentLocale();
    /// Main thread: the connection to the X server broke.
    std::function<void()> onDisconnect;
};

/// The real X11 desktop: opens its connections, watches the keyboard, the mouse, the XKB state
/// and the active window on a reader thread, hands what it sees to the main queue in order, and
/// installs its services as the engine's for its lifetime.
class X11Desktop {
public:
    using Options = X11DesktopOptions;

    /// Throws X11Error when the display cannot be opened or lacks XInput 2.1, XTEST or XKB.
    explicit X11Desktop(Options options, runtime::Runtime& runtime = runtime::Runtime::shared());
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    const platform::Services& services() const { return services_; }
    X11EventSystem& events() { return eventSystem_; }
    X11InputSources& inputSources() { return inputSources_; }
    X11Workspace& workspace() { return workspace_; }
    X11KeyTyper& typer() { return *typer_; }

    /// Keys typed into a password field are the user's secret: while one has the focus, the
    /// keyboard is not watched at all (no key, no Shift), as while another program holds it.
    void setPasswordFieldFocused(bool focused) { passwordFieldFocused_ = focused; }

private:
    // On the reader thread.
    void selectEvents();
    void handle(const xcb_generic_event_t& event);
    void handleInput(const xcb_generic_event_t& event);
    void handleXkb(const xcb_generic_event_t& event);
    void afterBurst();
    void readXTestDevices();
    void readRepeatControls();
    /// Follows the window with the keyboard focus: its focus events are what tell a grab.
    void watchFocusWindow();
    /// Hands the engine the repeats of a held key that the server made before `time`.
    void deliverRepeats(std::uint32_t time);
    void deliver(platform::Event event);
    void publishHeldKeys();
    /// Runs `task` on the main thread unless the desktop is gone by then.
    void onMain(std::function<void()> task);

    Options options_;
    runtime::Runtime& runtime_;
    std::unique_ptr<X11Connection> reader_;   // the reader thread's alone
    std::unique_ptr<X11Connection> control_;  // the main thread's
    InjectedEvents injected_;
    std::mutex heldMutex_;
    HeldKeys heldKeys_;  // the user's modifier keys, for the typer
    std::shared_ptr<X11KeyTyper> typer_;
    X11InputHold hold_;
    X11EventSystem eventSystem_;
    platform::MainQueueNotificationCenter notifications_;
    X11InputSources inputSources_;
    X11KeyboardType keyboardType_;
    xkb::XkbKeyTranslationService keyTranslation_;
    X11Workspace workspace_;

    // Owned by the reader thread once it runs.
    X11EventTranslator translator_;
    KeyRepeat repeat_;
    std::set<std::uint16_t> xtestDevices_;
    std::uint32_t group_ = 0;
    bool keymapStale_ = false;
    bool activeWindowStale_ = false;
    bool keyboardGrabbed_ = false;  // by another program: a screen locker, a password prompt, a menu
    bool focusStale_ = false;
    xcb_window_t focusWindow_ = XCB_NONE;  // watched for focus events besides the root
    std::atomic<bool> passwordFieldFocused_{false};

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<X11EventReader> thread_;
    platform::Services services_;
    std::optional<platform::ScopedServices> installed_;
};

}  // namespace parlivox::x11
