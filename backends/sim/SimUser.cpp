// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimUser.h"

#include <algorithm>

#include <vector>

#include "backends/xkb/XkbLayout.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

namespace parlivox::sim {

namespace {

constexpr std::uint32_t leftMouseUp = 2;
constexpr std::uint32_t rightMouseUp = 4;
constexpr std::uint32_t otherMouseUp = 26;

bool typesCharacter(const xkb::XkbLayoutData& layout, std::uint16_t keyCode, std::uint32_t modifiers,
                    std::string_view character) {
    const auto* typed = layout.translation(keyCode, modifiers);
    if (!typed || typed->length == 0) return false;
    return text::canonicallyEqual(text::fromUtf16(std::u16string_view(typed->units.data(), typed->length)), character);
}

}  // namespace

SimUser::SimUser(SimEventSystem& events, SimInputSourceService& inputSources, SimWorkspace& workspace,
                 runtime::VirtualRuntime& runtime)
    : events_(events), inputSources_(inputSources), workspace_(workspace), runtime_(runtime) {}

std::uint64_t SimUser::modifierFlags() const {
    std::uint64_t flags = 0;
    if (leftShift_ || rightShift_) flags |= platform::EventFlags::shift;
    if (option_) flags |= platform::EventFlags::option;
    if (rightControl_) flags |= platform::EventFlags::control;
    if (capsLock_) flags |= platform::EventFlags::capsLock;
    return flags;
}

void SimUser::send(platform::Event event) {
    events_.inject(event);
    runtime_.runReady();
}

void SimUser::wait(double seconds) { runtime_.advance(seconds); }

void SimUser::type(std::string_view text, double interval) {
    std::vector<Stroke> strokes;
    for (const auto& character : text::characters(text)) strokes.push_back(strokeFor(character.utf8()));
    for (const auto& stroke : strokes) {
        typeStroke(stroke);
        wait(interval);
    }
}

void SimUser::typeKeysOf(const std::string& identifier, std::string_view text, double interval) {
    const auto source = inputSources_.find(identifier);
    const auto enabled = inputSources_.enabledSources();
    if (!source || std::find(enabled.begin(), enabled.end(), source) == enabled.end()) {
        throw ScriptError("no enabled input source \"" + identifier + "\"");
    }
    const auto value = inputSources_.property(source, platform::InputSourceProperty::layoutData);
    const auto* data = value ? std::get_if<platform::LayoutDataRef>(&*value) : nullptr;
    std::vector<Stroke> strokes;
    for (const auto& character : text::characters(text)) {
        strokes.push_back(strokeFor(character.utf8(), data ? *data : nullptr, "input source \"" + identifier + "\""));
    }
    for (const auto& stroke : strokes) {
        typeStroke(stroke);
        wait(interval);
    }
}

SimUser::Stroke SimUser::strokeFor(std::string_view character) {
    if (!inputSources_.currentKeyboardInputSource())
        throw ScriptError("cannot type \"" + std::string(character) + "\": there is no current input source");
    return strokeFor(character, inputSources_.currentLayoutData(), "current input source");
}

SimUser::Stroke SimUser::strokeFor(std::string_view character, const platform::LayoutDataRef& data,
                                   const std::string& source) {
    const auto* layout = dynamic_cast<const xkb::XkbLayoutData*>(data.get());
    if (!layout) {
        throw ScriptError("cannot type \"" + std::string(character) + "\": the " + source +
                          " has no keyboard layout data");
    }
    auto found = layout->keyStrokeFor(character);
    if (!found) {
        throw ScriptError("the layout \"" + layout->name() + "\" has no key that types \"" + std::string(character) +
                          "\"");
    }
    Stroke stroke{found->keyCode, found->modifiers};
    if (capsLock_ && !(stroke.modifiers & platform::ModifierState::capsLock)) {
        // With the light on, a letter needs Shift to come out small; otherwise Caps Lock goes off for it.
        const std::uint32_t withCaps = stroke.modifiers | platform::ModifierState::capsLock;
        for (std::uint32_t modifiers : {withCaps, withCaps ^ platform::ModifierState::shift}) {
            if (typesCharacter(*layout, stroke.keyCode, modifiers, character)) return {stroke.keyCode, modifiers};
        }
    }
    return stroke;
}

void SimUser::typeStroke(const Stroke& stroke) {
    const bool needsShift = stroke.modifiers & platform::ModifierState::shift;
    const bool needsOption = stroke.modifiers & platform::ModifierState::option;
    const bool needsCaps = stroke.modifiers & platform::ModifierState::capsLock;
    const bool pressesShift = needsShift && !leftShift_ && !rightShift_;
    const bool pressesOption = needsOption && !option_;
    const bool togglesCaps = needsCaps != capsLock_;

    if (togglesCaps) setCapsLock(needsCaps);
    if (pressesShift) pressShift(ShiftKey::left);
    if (pressesOption) {
        option_ = true;
        flagsChanged(platform::KeyCodes::option);
    }
    key(stroke.keyCode);
    if (pressesOption) {
        option_ = false;
        flagsChanged(platform::KeyCodes::option);
    }
    if (pressesShift) releaseShift(ShiftKey::left);
    if (togglesCaps) setCapsLock(!needsCaps);
}

void SimUser::key(std::uint16_t keyCode, std::uint64_t flags) {
    send(platform::Event(platform::keyDown, keyCode, modifierFlags() | flags));
    send(platform::Event(platform::keyUp, keyCode, modifierFlags() | flags));
}

void SimUser::flagsChanged(std::uint16_t keyCode) {
    send(platform::Event(platform::flagsChanged, keyCode, modifierFlags()));
}

void SimUser::pressShift(ShiftKey side) {
    (side == ShiftKey::left ? leftShift_ : rightShift_) = true;
    flagsChanged(side == ShiftKey::left ? platform::KeyCodes::leftShift : platform::KeyCodes::rightShift);
}

void SimUser::releaseShift(ShiftKey side) {
    (side == ShiftKey::left ? leftShift_ : rightShift_) = false;
    // The flag stays set while the other Shift is still down.
    flagsChanged(side == ShiftKey::left ? platform::KeyCodes::leftShift : platform::KeyCodes::rightShift);
}

void SimUser::tapShift(ShiftKey side, double hold) {
    pressShift(side);
    wait(hold);
    releaseShift(side);
}

void SimUser::doubleShift(double hold, double gap, ShiftKey first, ShiftKey second) {
    tapShift(first, hold);
    wait(gap);
    tapShift(second, hold);
}

void SimUser::phraseShift(ShiftKey held, double hold, double gap) {
    const ShiftKey tapped = held == ShiftKey::left ? ShiftKey::right : ShiftKey::left;
    pressShift(held);
    wait(hold);
    doubleShift(hold, gap, tapped, tapped);
    wait(hold);
    releaseShift(held);
}

void SimUser::tapRightControl(double hold) {
    rightControl_ = true;
    flagsChanged(platform::KeyCodes::rightControl);
    wait(hold);
    rightControl_ = false;
    flagsChanged(platform::KeyCodes::rightControl);
}

void SimUser::setCapsLock(bool on) {
    if (capsLock_ == on) return;
    capsLock_ = on;
    flagsChanged(platform::KeyCodes::capsLock);
}

void SimUser::click(MouseButton button) {
    std::uint32_t down = platform::leftMouseDown;
    std::uint32_t up = leftMouseUp;
    if (button == MouseButton::right) {
        down = platform::rightMouseDown;
        up = rightMouseUp;
    } else if (button == MouseButton::other) {
        down = platform::otherMouseDown;
        up = otherMouseUp;
    }
    send(platform::Event(down, 0, modifierFlags()));
    send(platform::Event(up, 0, modifierFlags()));
}

void SimUser::activate(SimApplication& application) {
    workspace_.activate(application);
    runtime_.runReady();
}

void SimUser::switchToNextLayout() {
    const auto enabled = inputSources_.enabledSources();
    if (enabled.empty()) throw ScriptError("no enabled input source to switch to");
    auto at = std::find(enabled.begin(), enabled.end(), inputSources_.current());
    const auto next = at == enabled.end() || std::next(at) == enabled.end() ? enabled.front() : *std::next(at);
    if (auto status = inputSources_.select(next); status != 0) {
        throw ScriptError("the next input source refused to be selected (" + std::to_string(status) + ")");
    }
    runtime_.runReady();
}

void SimUser::switchLayout(const std::string& identifier) {
    auto found = inputSources_.createInputSourceList({{platform::InputSourceProperty::identifier, identifier}}, false);
    if (!found || found->empty()) throw ScriptError("no enabled input source \"" + identifier + "\"");
    if (auto status = inputSources_.select(found->front()); status != 0) {
        throw ScriptError("the input source \"" + identifier + "\" refused to be selected (" + std::to_string(status) +
                          ")");
    }
    runtime_.runReady();
}

}  // namespace parlivox::sim
