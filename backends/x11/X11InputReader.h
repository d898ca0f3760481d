// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/ClipboardWrites.h"
#include "backends/x11/HeldInput.h"
#include "backends/x11/InjectedEvents.h"
#include "backends/x11/KeyRepeat.h"
#include "backends/x11/KeyboardView.h"
#include "backends/x11/MasterKeyboard.h"
#include "backends/x11/ReaderSync.h"
#include "backends/x11/X11Connection.h"
#include "backends/x11/X11EventReader.h"
#include "backends/x11/X11EventTranslator.h"
#include "backends/x11/X11KeyRecord.h"
#include "backends/x11/X11Windows.h"
#include "platform/Event.h"
#include "runtime/Runtime.h"

#include <xcb/xinput.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace parlivox::x11 {

/// The reader thread of the X11 desktop, which owns everything on it: its connection, the
/// translation of raw input into the engine's events, the key repeats, the XKB state, the
/// window with the focus and whether another program grabbed the keyboard. What it sees goes to
/// the main thread in the server's order; held keys go to HeldInput.
class X11InputReader {
public:
    /// Run on the main thread, in the order the server sent what they report, and never once the
    /// reader is gone.
    struct Outputs {
        std::function<void(platform::Event)> input;
        std::function<void(std::uint32_t group)> groupChanged;
        std::function<void(std::shared_ptr<const X11Keymap>, std::uint32_t group)> keymapChanged;
        std::function<void(std::optional<WindowOwner>)> activeWindowChanged;
        /// With the number the typer gave the hold.
        std::function<void(std::uint32_t hold)> holdTookEffect;
        std::function<void()> disconnected;
    };

    /// Reads the server's state on `connection`, then starts the thread. Throws X11Error when the
    /// keymap cannot be read. Without `record` the server's repeats are worked out from its repeat
    /// settings and the times of the keys, which can be one off when a key is let go right at a
    /// repeat.
    X11InputReader(std::unique_ptr<X11Connection> connection, std::unique_ptr<X11KeyRecord> record,
                   InjectedEvents& injected, HeldInput& held, ReaderSync& sync, runtime::Runtime& runtime,
                   Outputs outputs);

    /// Counts who takes the clipboard from now on, leaving out the client whose resources start
    /// at `ownClient` (this program's toolkit). Any thread, before the reader gets the events.
    void countClipboardWrites(ClipboardWrites& writes, std::uint32_t ownClient);
    /// Stops and joins the thread; nothing it queued for the main thread runs after.
    ~X11InputReader();
    X11InputReader(const X11InputReader&) = delete;
    X11InputReader& operator=(const X11InputReader&) = delete;

    /// What the reader knows of the keyboard, for the typer. Any thread.
    KeyboardView& keyboard() { return keyboard_; }
    /// The window the typer sends ReaderMessages to.
    xcb_window_t messageWindow() const { return messageWindow_; }
    /// The state at start, before the thread ran.
    std::uint32_t initialGroup() const { return initialGroup_; }
    const std::optional<WindowOwner>& initialActiveWindow() const { return initialActiveWindow_; }

    /// Any thread: keys typed now are the user's secret (a password field has the focus, or which
    /// field has it is not known yet): they are followed, never handed on; a key press goes on as
    /// a key the program cannot read, which ends the word before it.
    void setSecret(bool secret) { secret_ = secret; }
    /// Any thread: from each change of the active window until the main thread's
    /// `activeWindowChanged` has run for it, keys are secret too.
    void setGuardsFocusChanges(bool guards) { guardsFocusChanges_ = guards; }

private:
    void selectEvents();
    void handle(const xcb_generic_event_t& event);
    void handleInput(const xcb_generic_event_t& event);
    void handleKey(const xcb_input_raw_key_press_event_t& raw, bool pressed);
    void handleXkb(const xcb_generic_event_t& event);
    void handleMessage(const xcb_client_message_event_t& message);
    void handleClipboardOwner(xcb_window_t owner);
    void afterBurst();
    void readXTestDevices();
    void readRepeatControls();
    void setLockedModifiers(std::uint32_t locked);
    /// The server's keymap is not the one in use any more: it is read again after this burst.
    void keymapChanged();
    /// Follows the window with the keyboard focus: its focus events are what tell a grab.
    void watchFocusWindow();
    /// Before an event of `time` that the master processes: hands the engine the repeats of a held
    /// key that the server made before it (none when `secret`).
    void deliverRepeats(std::uint32_t time, bool secret);
    void deliverRepeat(std::uint8_t keycode, bool secret);
    /// Waits a little for the record to bring the copy of the next raw event.
    void awaitCopyOfNext();
    /// Takes what the record has brought; whether anything came.
    bool takeRecorded();
    /// As takeRecorded(), and hands on the repeats that are due.
    bool readRecord();
    void deliver(platform::Event event);
    /// Keys typed now are not to be watched (a password field, another program's grab, a focus
    /// change not looked into yet).
    bool keysAreSecret() const;
    void onMain(std::function<void()> task);

    std::unique_ptr<X11Connection> connection_;
    InjectedEvents& injected_;
    HeldInput& held_;
    ReaderSync& sync_;
    runtime::Runtime& runtime_;
    Outputs outputs_;
    KeyboardView keyboard_;
    xcb_window_t messageWindow_ = XCB_NONE;
    std::uint32_t initialGroup_ = 0;
    std::optional<WindowOwner> initialActiveWindow_;
    std::atomic<bool> secret_{false};
    std::atomic<bool> guardsFocusChanges_{false};
    std::atomic<std::uint64_t> focusChangesSeen_{0};
    std::atomic<std::uint64_t> focusChangesResolved_{0};

    // The reader thread's own.
    X11EventTranslator translator_;
    KeyRepeat repeat_;
    std::unique_ptr<X11KeyRecord> record_;
    std::vector<X11KeyRecord::Event> recorded_;
    MasterKeyboard master_;
    std::uint8_t xfixesFirstEvent_ = 0;
    std::atomic<ClipboardWrites*> clipboardWrites_{nullptr};
    std::atomic<std::uint32_t> ownClient_{0};
    std::uint32_t clientMask_ = 0;  // the bits of a resource ID that its client chose
    std::set<std::uint16_t> xtestDevices_;
    std::uint32_t group_ = 0;
    bool keymapStale_ = false;
    bool activeWindowStale_ = false;
    bool keyboardGrabbed_ = false;  // by another program: a screen locker, a password prompt, a menu
    bool focusStale_ = false;
    xcb_window_t focusWindow_ = XCB_NONE;  // watched for focus events besides the root

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<X11EventReader> thread_;
};

}  // namespace parlivox::x11
