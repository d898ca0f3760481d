// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimApplication.h"
#include "backends/sim/SimEventSystem.h"
#include "backends/sim/SimInputSources.h"
#include "backends/sim/SimWorkspace.h"
#include "platform/InputSources.h"
#include "platform/KeyTranslation.h"
#include "runtime/VirtualRuntime.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace parlivox::sim {

/// A scripted action the simulated desktop cannot carry out (a character the layout has no
/// key for, an input source that does not exist).
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ShiftKey { left, right };
enum class MouseButton { left, right, other };

/// The person at the simulated keyboard. Every action produces the hardware events a real
/// keyboard or mouse would, lets the desktop deliver them, and lets virtual time pass.
class SimUser {
public:
    static constexpr double defaultKeyInterval = 0.08;

    SimUser(SimEventSystem& events, SimInputSourceService& inputSources, SimWorkspace& workspace,
            runtime::VirtualRuntime& runtime);

    /// Types `text` in the current layout, one character every `interval` seconds, holding
    /// Shift or Option, or toggling Caps Lock, around a character that needs it. Throws
    /// ScriptError, before typing anything, when the layout has no key for a character.
    void type(std::string_view text, double interval = defaultKeyInterval);

    /// Presses, one every `interval` seconds, the keys that type `text` in the enabled layout
    /// `identifier`, with Shift or Option where it needs them, whatever layout is current: with us
    /// current, the keys of "привет" in ru type "ghbdtn". Throws ScriptError, before pressing
    /// anything, when that layout has no key for a character.
    void typeKeysOf(const std::string& identifier, std::string_view text, double interval = defaultKeyInterval);

    /// Presses and releases one key with the given event flags added to those held.
    void key(std::uint16_t keyCode, std::uint64_t flags = 0);

    void pressShift(ShiftKey side);
    void releaseShift(ShiftKey side);
    /// Press, hold for `hold` seconds, release.
    void tapShift(ShiftKey side = ShiftKey::left, double hold = 0.05);
    /// Two taps `gap` seconds apart (from the first release to the second press).
    void doubleShift(double hold = 0.05, double gap = 0.15, ShiftKey first = ShiftKey::left,
                     ShiftKey second = ShiftKey::left);
    /// `held` pressed, the other Shift tapped twice (`hold` each, `gap` apart), then `held` let go.
    void phraseShift(ShiftKey held = ShiftKey::left, double hold = 0.05, double gap = 0.15);
    /// Right Ctrl pressed and, `hold` seconds later, released.
    void tapRightControl(double hold = 0.05);

    /// Presses Caps Lock if its light is not already as asked.
    void setCapsLock(bool on);
    bool isCapsLockOn() const { return capsLock_; }

    void click(MouseButton button = MouseButton::left);
    void activate(SimApplication& application);
    /// Selects the enabled input source with this identifier, as the input menu would.
    void switchLayout(const std::string& identifier);
    /// The user's own layout toggle: the next enabled input source, after the last the first.
    void switchToNextLayout();

    /// Lets `seconds` of virtual time pass, running whatever falls due.
    void wait(double seconds);

    /// The event flags of the modifiers currently held or locked.
    std::uint64_t modifierFlags() const;

private:
    struct Stroke {
        std::uint16_t keyCode;
        std::uint32_t modifiers;  // 2 Shift, 4 Caps Lock, 8 Option
    };

    Stroke strokeFor(std::string_view character);
    Stroke strokeFor(std::string_view character, const platform::LayoutDataRef& data, const std::string& source);
    void typeStroke(const Stroke& stroke);
    void flagsChanged(std::uint16_t keyCode);
    void send(platform::Event event);

    SimEventSystem& events_;
    SimInputSourceService& inputSources_;
    SimWorkspace& workspace_;
    runtime::VirtualRuntime& runtime_;
    bool leftShift_ = false;
    bool rightShift_ = false;
    bool option_ = false;
    bool rightControl_ = false;
    bool capsLock_ = false;
};

}  // namespace parlivox::sim
