// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/HeldInput.h"
#include "backends/x11/HeldKeyReplay.h"
#include "backends/x11/InjectedEvents.h"
#include "backends/x11/KeyboardView.h"
#include "backends/x11/ReaderSync.h"
#include "backends/x11/X11Connection.h"
#include "platform/Event.h"
#include "runtime/Runtime.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace parlivox::x11 {

/// Sends the engine's synthetic key events through XTest, on a connection and a serial queue of
/// its own, and holds the user's keyboards during a conversion:
/// - a key event with a Unicode string types each of its characters by the key that gives it in
///   the current group, at the level it needs; characters no key gives go through a spare key
///   code, bound until the program has typed nothing for a while (a busy application reads the
///   binding late);
/// - other key events press the key their virtual key code names, Command becoming Control (the
///   copy and paste shortcuts of X applications);
/// - modifiers the user holds are released around each synthetic key and put back after, so they
///   never turn it into another key or a shortcut;
/// - a hold grabs every physical keyboard and releases, for the master keyboard, the keys pressed
///   on them before it took effect, whose own releases it holds back; once every key is up again,
///   the keys typed meanwhile are typed again, with the repeats the server would have made of
///   those held long enough, then the keyboards let go;
/// - the first erase of a conversion goes out only when no input that a hold cannot stop reached
///   the application since the hold began, checked with the server grabbed so that none can
///   slip in before the erase is done; each key after it only while none has come since, nor a
///   new keymap, and a conversion's output so spoiled is stopped and reported as not sent.
/// Every key sent is announced to `InjectedEvents` first, so the reader knows it for ours.
class X11KeyTyper : public std::enable_shared_from_this<X11KeyTyper> {
public:
    /// A bound spare key is put back once the program has typed nothing for this long.
    static constexpr double spareKeyHoldTime = 10.0;
    /// XTest cannot release a key another device holds: then the typing waits this long at most
    /// for the user to let go of it.
    static constexpr double heldModifierWait = 1.0;
    /// How long the reader may take to get to a mark.
    static constexpr std::chrono::milliseconds readerWait{250};
    /// How long the keyboards stay held after a conversion for the user to let go of a key.
    static constexpr double heldKeyWait = 3.0;
    static constexpr const char* queueLabel = "com.parlivox.x11.typer";

    struct Parts {
        std::unique_ptr<X11Connection> connection;
        InjectedEvents& injected;
        HeldInput& held;
        ReaderSync& sync;
        KeyboardView& keyboard;
        /// Where the reader takes its messages.
        xcb_window_t readerWindow;
        runtime::Runtime& runtime;
    };

    static std::shared_ptr<X11KeyTyper> create(Parts parts);
    ~X11KeyTyper();
    X11KeyTyper(const X11KeyTyper&) = delete;
    X11KeyTyper& operator=(const X11KeyTyper&) = delete;

    /// Queues the event. On the main thread it returns at once; elsewhere it waits until the event
    /// went out and answers false when it was refused (an erase made unsafe by foreign input).
    bool post(const platform::Event& event);
    /// Main thread: `done` runs on the main thread once everything posted so far went out, with
    /// false when the output was stopped, or spoiled after its last key was checked.
    void whenOutputDone(std::function<void(bool sent)> done);
    /// Main thread: holds the keyboards; the reader reports, with `number`, when the hold has
    /// taken effect.
    void hold(std::uint32_t number);
    /// Main thread: types the held keys again, then lets the keyboards go.
    void release();
    /// Main thread: lets everything queued go out, ends a hold, puts back every spare key, and
    /// stops: what is posted afterwards is refused. Waits for it.
    void shutDown();

    /// Spare key codes bound now (for tests). Main thread; waits for the typer's queue.
    std::size_t boundSpareKeys();

private:
    using Clock = std::chrono::steady_clock;
    struct Spare {
        std::uint8_t keycode;
        std::uint32_t keysym = 0;  // 0: free
        Clock::time_point lastUse{};
    };
    /// Modifier keys changed around a key, to undo.
    struct ModifierChange {
        std::vector<std::uint8_t> pressed;
        HeldKeys released;  // the user's keys that the release did let go of
    };
    struct ShortcutDown {
        std::uint8_t keycode;
        ModifierChange modifiers;
    };
    /// The server's state: group, locked and key-held modifiers.
    struct ServerState {
        std::uint32_t group = 0;
        std::uint32_t lockedMods = 0;
        std::uint32_t baseMods = 0;
    };

    explicit X11KeyTyper(Parts parts);

    /// Runs `work` on the typer's queue unless the typer is gone by then.
    void onQueue(std::function<void(X11KeyTyper&)> work);

    // On the typer's queue.
    void refreshKeymap();
    /// Reads the server's keymap when the reader has seen it change and not read it yet.
    void readKeymapIfBehind();
    void readKeymap(std::uint64_t generation);
    void useKeymap(std::shared_ptr<const X11Keymap> keymap, std::uint64_t generation);
    bool send(const platform::Event& event);
    void keyDown(const platform::Event& event);
    void keyUp(const platform::Event& event);
    bool mayErase();
    /// Whether the next key of a conversion's output may go (or, `last`, whether what went is
    /// whole): not after a click, a focus change or a new keymap since the erase began, nor after
    /// another program's keys during the erase, and then nothing more of it goes. Another
    /// program's keys inside the word let the rest go but spoil it; they are let be only when
    /// they came after all of ours and the next key begins a new part (the word after its erase,
    /// or nothing: the end).
    bool mayGoOn(bool betweenParts, bool last);
    /// Clicks and keymap changes are told to this connection too, from now on or no more; the
    /// focus now is noted.
    void watchOutput(bool watch);
    void letGoOfKeysTheHoldKeeps();
    /// Makes XTest the device the master keyboard's keys come from.
    void switchToXTest();
    /// The keys the server may repeat: all but the modifiers.
    std::bitset<256> repeatingKeys() const;
    void typeText(const std::u16string& units);
    void typeScalar(char32_t scalar, const ServerState& state);
    std::optional<std::uint8_t> spareKeyFor(std::uint32_t keysym);
    void bindSpare(Spare& spare, std::uint32_t keysym);
    void restoreSpareKeys(bool all);
    void scheduleRestore();
    ModifierChange setModifiers(bool control, bool shift, bool levelThree);
    void undo(const ModifierChange& change);
    void press(std::uint8_t type, std::uint8_t keycode, InjectedEvents::Kind kind = InjectedEvents::Kind::own);
    ServerState serverState();
    /// Sends the reader a message, which marks this moment in its stream of events; the mark.
    std::uint32_t tellReader(ReaderMessage kind, std::uint32_t detail = 0);
    /// Waits until the reader has seen everything the server sent before now.
    bool syncWithReader();
    void holdKeyboards(std::uint32_t number);
    void releaseKeyboards();
    void typeAgain(const std::vector<HeldKeyReplay::Stroke>& strokes);

    std::unique_ptr<X11Connection> connection_;  // the typer's
    InjectedEvents& injected_;
    HeldInput& held_;
    ReaderSync& sync_;
    KeyboardView& keyboard_;
    xcb_window_t readerWindow_;
    runtime::Runtime& runtime_;
    std::shared_ptr<runtime::SerialQueue> queue_;
    std::atomic<bool> stopped_{false};
    bool restoreScheduled_ = false;  // main thread

    // The typer's queue's own.
    std::shared_ptr<const X11Keymap> keymap_;
    std::uint64_t keymapGeneration_ = 0;
    std::vector<Spare> spares_;
    std::map<std::uint16_t, ShortcutDown> shortcutsDown_;      // by virtual key code, until their key-up
    std::optional<std::uint16_t> textKeyDown_;                 // a text key-down whose key-up is still due
    std::vector<std::uint16_t> grabbed_;                       // keyboards held
    std::vector<HeldKeyReplay::PressedBefore> pressedBefore_;  // keys let go for the master at the hold
    bool holding_ = false;
    bool eraseChecked_ = false;
    bool interrupted_ = false;
    bool spoiled_ = false;
    xcb_window_t focusAtErase_ = XCB_NONE;
    std::uint64_t keymapAtErase_ = 0;
    bool erasing_ = false;            // the output's last key was an erase
    std::size_t foreignAllowed_ = 0;  // another program's keys that came between two parts
};

}  // namespace parlivox::x11
