// SPDX-License-Identifier: GPL-3.0-or-later
// backends/x11: the real X11 desktop over xcb (XInput 2, XTest, XKB, EWMH) with xkbcommon-x11; no Qt, no D-Bus.
// Threads: the main thread owns X11Desktop and its services; X11InputReader its reader thread; X11KeyTyper its queue.

#pragma once

#include "backends/x11/HeldInput.h"
#include "backends/x11/InjectedEvents.h"
#include "backends/x11/ReaderSync.h"
#include "backends/x11/X11Connection.h"
#include "backends/x11/X11EventSystem.h"
#include "backends/x11/X11InputReader.h"
#include "backends/x11/X11InputSources.h"
#include "backends/x11/X11KeyTyper.h"
#include "backends/x11/X11Workspace.h"
#include "backends/xkb/XkbKeyTranslationService.h"
#include "platform/MainQueueNotificationCenter.h"
#include "platform/Platform.h"
#include "runtime/Runtime.h"

#include <functional>
#include <memory>
#include <optional>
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
    /// A resource ID of the connection through which the pasteboard writes (the toolkit's): its
    /// writes are the program's own, not another program's.
    std::uint32_t pasteboardClient = 0;
};

/// The real X11 desktop, in three threads, each with a connection of its own:
/// - the main thread owns this object, the services it installs as the engine's for its lifetime
///   (events, input sources, workspace ...) and the control connection;
/// - the reader thread (X11InputReader) watches the keyboard, the mouse, the XKB state and the
///   active window, and hands what it sees to the main thread in order;
/// - the typer's queue (X11KeyTyper) types and holds the keyboards.
class X11Desktop {
public:
    using Options = X11DesktopOptions;

    /// Throws X11Error when the display cannot be opened or lacks XInput 2.1, XTEST or XKB.
    explicit X11Desktop(Options options, runtime::Runtime& runtime = runtime::Runtime::shared());
    /// Lets the typing in progress go out and the keyboards go, puts back borrowed keys, then
    /// stops the reader.
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    const platform::Services& services() const { return services_; }
    X11EventSystem& events() { return eventSystem_; }
    X11InputSources& inputSources() { return inputSources_; }
    X11Workspace& workspace() { return workspace_; }
    X11KeyTyper& typer() { return *typer_; }

    /// Who took the clipboard so far, the program itself left out. Any thread.
    platform::Pasteboard::Writes clipboardWrites() const {
        return {clipboardWrites_.byFocusedClient.load(), clipboardWrites_.byOthers.load()};
    }

    /// Keys typed into a password field are the user's secret, and so are keys typed while it is
    /// not known yet whether the field with the focus is one: they are not watched at all (no key,
    /// no Shift), as while another program holds the keyboard.
    void setFocusedFieldSecret(bool secret) { reader_->setSecret(secret); }
    /// From each change of the active window until its observers have run, keys are secret too:
    /// for whoever tells a password field, which takes a moment to find out.
    void setGuardsFocusChanges(bool guards) { reader_->setGuardsFocusChanges(guards); }

private:
    /// Whether a shortcut must not reach the window with the focus: a terminal, where Ctrl+C
    /// interrupts what runs in it.
    bool refusesShortcut(const platform::Event& event);

    Options options_;
    runtime::Runtime& runtime_;
    std::unique_ptr<X11Connection> control_;  // the main thread's
    InjectedEvents injected_;
    ClipboardWrites clipboardWrites_;
    HeldInput held_;
    ReaderSync sync_;
    std::unique_ptr<X11InputReader> reader_;
    std::shared_ptr<X11KeyTyper> typer_;
    X11EventSystem eventSystem_;
    platform::MainQueueNotificationCenter notifications_;
    X11InputSources inputSources_;
    X11KeyboardType keyboardType_;
    xkb::XkbKeyTranslationService keyTranslation_;
    X11Workspace workspace_;
    platform::Services services_;
    std::optional<platform::ScopedServices> installed_;
};

}  // namespace parlivox::x11
