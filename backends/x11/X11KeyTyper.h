#pragma once

#include "backends/x11/InjectedEvents.h"
#include "backends/x11/X11EventTranslator.h"
#include "platform/Event.h"
#include "runtime/Runtime.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

struct xkb_keymap;

namespace parlivox::x11 {

class X11Connection;

/// Sends the engine's synthetic key events through XTest on a connection of its own:
/// - a key event with a Unicode string types each of its characters by the key that gives it in
///   the current group, at the level it needs; characters no key gives go through a spare key
///   code bound for the moment and unbound once the application has had time to read it;
/// - other key events press the key their virtual key code names, Command becoming Control (the
///   copy and paste shortcuts of X applications);
/// - modifiers the user holds are released around each synthetic key and put back after, so they
///   never turn it into another key or a shortcut;
/// - no Control shortcut ever reaches a terminal, where Ctrl+C interrupts the running program.
/// Every key sent is announced to `InjectedEvents` first, so the reader knows it for ours.
class X11KeyTyper : public std::enable_shared_from_this<X11KeyTyper> {
public:
    /// How long a spare key keeps its binding after its last use: an application reads the new
    /// mapping only after the mapping notice reaches it.
    static constexpr double spareKeyHoldTime = 0.05;
    /// XTest cannot release a key another device holds: then the typing waits this long at most
    /// for the user to let go of it.
    static constexpr double heldModifierWait = 1.0;

    using HeldKeysSource = std::function<HeldKeys()>;

    static std::shared_ptr<X11KeyTyper> create(std::unique_ptr<X11Connection> connection, InjectedEvents& injected,
                                               HeldKeysSource userModifiers, runtime::Runtime& runtime);
    ~X11KeyTyper();
    X11KeyTyper(const X11KeyTyper&) = delete;
    X11KeyTyper& operator=(const X11KeyTyper&) = delete;

    /// Any thread.
    void post(const platform::Event& event);
    /// Types again the keys the user typed while the keyboard was held; they come back to the
    /// reader as the user's. Any thread.
    void replay(const std::vector<std::pair<std::uint8_t, bool>>& keys);
    /// Any thread: the server's keymap changed; it is read again before the next key.
    void keymapChanged();
    /// Unbinds the spare keys unused for the hold time; `all` unbinds every one at once.
    void restoreSpareKeys(bool all = false);

    /// Spare key codes bound now (for tests).
    std::size_t boundSpareKeys() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Keymap;
    struct Stroke {
        std::uint8_t keycode;
        bool shift;
        bool levelThree;
    };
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
        bool refused;
    };

    X11KeyTyper(std::unique_ptr<X11Connection> connection, InjectedEvents& injected, HeldKeysSource userModifiers,
                runtime::Runtime& runtime);

    void loadKeymap();
    void typeText(const std::u16string& units);
    void typeScalar(char32_t scalar, std::uint32_t group, std::uint32_t lockedMods);
    std::optional<Stroke> strokeFor(char32_t scalar, std::uint32_t group, std::uint32_t lockedMods);
    std::optional<std::uint8_t> spareKeyFor(std::uint32_t keysym);
    void bind(Spare& spare, std::uint32_t keysym);
    void scheduleRestore();
    void keyDown(const platform::Event& event);
    void keyUp(const platform::Event& event);
    bool refusesShortcut(std::uint8_t keycode);

    ModifierChange setModifiers(bool control, bool shift, bool levelThree);
    void undo(const ModifierChange& change);
    void send(std::uint8_t type, std::uint8_t keycode, InjectedEvents::Kind kind = InjectedEvents::Kind::own);
    /// The server's state: group, locked and key-held modifiers.
    struct ServerState {
        std::uint32_t group = 0;
        std::uint32_t lockedMods = 0;
        std::uint32_t baseMods = 0;
    };
    ServerState serverState();

    mutable std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_;
    InjectedEvents& injected_;
    HeldKeysSource userModifiers_;
    runtime::Runtime& runtime_;
    std::unique_ptr<Keymap> keymap_;
    std::atomic<bool> keymapStale_{true};  // set by the reader thread, which must never wait for the typing
    std::vector<Spare> spares_;
    bool restoreScheduled_ = false;
    std::map<std::uint16_t, ShortcutDown> shortcutsDown_;  // by virtual key code, until their key-up
    std::optional<std::uint16_t> textKeyDown_;             // a text key-down whose key-up is still due
};

}  // namespace parlivox::x11
