// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace parlivox::soak {

/// The desktop a session starts on.
struct SessionSetup {
    /// Enabled layouts, the first current: "us" and one of "ru", "ua" and "by", in either order.
    std::vector<std::string> layouts{"us", "ru"};
    bool iso = false;
};

/// One thing the user does, which ends with the desktop at rest: the model's unit of prediction and
/// the minimiser's unit of removal. Each step is one or a few `parlivox-sim` lines.
namespace steps {

struct Type {
    std::string text;
};
/// One key press with modifiers: Delete, Return, Tab, Escape, a Command or Control shortcut, or a
/// character key with Shift, Option or Caps Lock.
struct Key {
    std::uint16_t code = 0;
    bool command = false;
    bool control = false;
    bool shift = false;
    bool option = false;
    bool caps = false;
};
/// A Shift tap on its own, and a pause long enough that it joins no gesture.
struct ShiftTap {
    bool right = false;
    double hold = 0.05;
};
/// Left Shift twice, or the left then the right one.
struct DoubleShift {
    bool mixed = false;
};
/// A double Shift, the user typing on at once while the conversion runs.
struct DoubleShiftTypingOn {
    std::string text;
    std::size_t deletes = 0;
};
struct Click {
    std::string button = "left";
};
/// The user drags over text: a click, then the selection.
struct Select {
    std::size_t location = 0;
    std::size_t length = 0;
};
/// A click that puts the caret somewhere.
struct Caret {
    std::size_t position = 0;
};
/// Another application comes to the front (launched the first time).
struct App {
    std::string name;
    bool inaccessible = false;
};
/// The field gets new contents (a document opened): a click, then the text.
struct Text {
    std::string text;
};
struct SwitchLayout {
    std::string id;
};
struct Pasteboard {
    enum class Kind { text, none, image };
    Kind kind = Kind::none;
    std::string text;
};
/// The frontmost application ignores Cmd+C ("copy"), Cmd+V ("paste") or neither ("none").
struct Ignore {
    std::string what;
};
struct Sound {
    bool on = true;
};
struct Wait {
    double seconds = 0;
};

}  // namespace steps

using Step = std::variant<steps::Type, steps::Key, steps::ShiftTap, steps::DoubleShift, steps::DoubleShiftTypingOn,
                          steps::Click, steps::Select, steps::Caret, steps::App, steps::Text, steps::SwitchLayout,
                          steps::Pasteboard, steps::Ignore, steps::Sound, steps::Wait>;

/// The script lines of a step.
std::vector<std::string> scriptLines(const Step& step);
/// The configuration lines of a setup.
std::vector<std::string> setupLines(const SessionSetup& setup);
/// A whole script: the setup, then every step.
std::string script(const SessionSetup& setup, const std::vector<Step>& steps);
/// The user's input events in a step: key presses, Shift presses and clicks.
std::size_t inputEvents(const Step& step);

}  // namespace parlivox::soak
