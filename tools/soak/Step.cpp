// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/Step.h"

#include "platform/KeyCodes.h"
#include "text/Character.h"
#include "tools/sim/Script.h"

#include <charconv>

namespace parlivox::soak {

namespace {

using simtool::quote;

std::string number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

struct Lines {
    std::vector<std::string> operator()(const steps::Type& s) const { return {"type " + quote(s.text)}; }
    std::vector<std::string> operator()(const steps::Key& s) const {
        std::string line = "key " + std::to_string(s.code);
        if (s.shift) line += " shift";
        if (s.option) line += " option";
        if (s.caps) line += " caps";
        if (s.control) line += " ctrl";
        if (s.command) line += " cmd";
        return {line};
    }
    std::vector<std::string> operator()(const steps::ShiftTap& s) const {
        // Longer than the widest gap between the taps of a double Shift.
        return {std::string(s.right ? "rshift " : "shift ") + number(s.hold), "wait 0.5"};
    }
    std::vector<std::string> operator()(const steps::DoubleShift& s) const {
        if (s.mixed) return {"shift", "wait 0.1", "rshift", "idle"};
        return {"double-shift"};
    }
    std::vector<std::string> operator()(const steps::DoubleShiftTypingOn& s) const {
        if (s.text.empty() && s.deletes == 0) return {"double-shift"};
        // The second tap completes the gesture; what follows is typed before the conversion has run.
        std::vector<std::string> lines{"shift", "wait 0.1", "shift"};
        if (!s.text.empty()) lines.push_back("type " + quote(s.text));
        for (std::size_t i = 0; i < s.deletes; ++i)
            lines.push_back("key " + std::to_string(platform::KeyCodes::deleteKey));
        lines.push_back("idle");
        return lines;
    }
    std::vector<std::string> operator()(const steps::Click& s) const {
        return {s.button == "left" ? std::string("click") : "click " + s.button};
    }
    std::vector<std::string> operator()(const steps::Select& s) const {
        return {"click", "select " + std::to_string(s.location) + " " + std::to_string(s.length)};
    }
    std::vector<std::string> operator()(const steps::Caret& s) const {
        return {"click", "caret " + std::to_string(s.position)};
    }
    std::vector<std::string> operator()(const steps::App& s) const {
        return {"app " + s.name + (s.inaccessible ? " inaccessible" : "")};
    }
    std::vector<std::string> operator()(const steps::Text& s) const { return {"click", "text " + quote(s.text)}; }
    std::vector<std::string> operator()(const steps::SwitchLayout& s) const { return {"switch-layout " + s.id}; }
    std::vector<std::string> operator()(const steps::Pasteboard& s) const {
        switch (s.kind) {
            case steps::Pasteboard::Kind::text:
                return {"pasteboard " + quote(s.text)};
            case steps::Pasteboard::Kind::image:
                return {"pasteboard image"};
            case steps::Pasteboard::Kind::none:
                break;
        }
        return {"pasteboard none"};
    }
    std::vector<std::string> operator()(const steps::Ignore& s) const { return {"ignore " + s.what}; }
    std::vector<std::string> operator()(const steps::Sound& s) const {
        return {std::string("sound ") + (s.on ? "on" : "off")};
    }
    std::vector<std::string> operator()(const steps::Wait& s) const { return {"wait " + number(s.seconds)}; }
};

struct Events {
    std::size_t operator()(const steps::Type& s) const { return text::characterCount(s.text); }
    std::size_t operator()(const steps::DoubleShift&) const { return 2; }
    std::size_t operator()(const steps::DoubleShiftTypingOn& s) const {
        return 2 + text::characterCount(s.text) + s.deletes;
    }
    std::size_t operator()(const steps::Pasteboard&) const { return 0; }
    std::size_t operator()(const steps::Ignore&) const { return 0; }
    std::size_t operator()(const steps::Sound&) const { return 0; }
    std::size_t operator()(const steps::Wait&) const { return 0; }
    // A key, a tap, a click or an application brought to the front.
    std::size_t operator()(const auto&) const { return 1; }
};

}  // namespace

std::vector<std::string> scriptLines(const Step& step) { return std::visit(Lines{}, step); }

std::vector<std::string> setupLines(const SessionSetup& setup) {
    std::string layouts = "layouts";
    for (const auto& id : setup.layouts) layouts += " " + id;
    return {layouts, setup.iso ? "keyboard iso" : "keyboard ansi"};
}

std::string script(const SessionSetup& setup, const std::vector<Step>& steps) {
    std::string out;
    for (const auto& line : setupLines(setup)) out += line + "\n";
    for (const auto& step : steps)
        for (const auto& line : scriptLines(step)) out += line + "\n";
    return out;
}

std::size_t inputEvents(const Step& step) { return std::visit(Events{}, step); }

}  // namespace parlivox::soak
