// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/ScenarioRunner.h"

#include "logging/Logger.h"
#include "platform/KeyCodes.h"
#include "settings/AppSettings.h"
#include "shell/Locations.h"

#include <stdlib.h>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

namespace parlivox::simtool {

namespace {

std::int64_t integer(const Command& c, std::size_t index, const char* what) {
    const std::string& s = c.arguments.at(index).text;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range && end == s.data() + s.size() && !c.arguments[index].quoted) {
        throw ScriptError(c.line, std::string(what) + " is out of range: " + quote(s));
    }
    if (error != std::errc() || end != s.data() + s.size() || c.arguments[index].quoted) {
        throw ScriptError(c.line, std::string(what) + " must be a whole number, not " + quote(s));
    }
    return value;
}

std::size_t count(const Command& c, std::size_t index, const char* what) {
    const auto value = integer(c, index, what);
    if (value < 0) throw ScriptError(c.line, std::string(what) + " must not be negative");
    return static_cast<std::size_t>(value);
}

double seconds(const Command& c, std::size_t index) {
    const std::string& s = c.arguments.at(index).text;
    double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || c.arguments[index].quoted || !std::isfinite(value) ||
        value < 0 || value > 86400) {
        throw ScriptError(c.line, "seconds must be a number from 0 to 86400, not " + quote(s));
    }
    return value;
}

void expectArguments(const Command& c, std::size_t least, std::size_t most) {
    const auto n = c.arguments.size();
    if (n < least || n > most) {
        throw ScriptError(c.line, c.name + " takes " +
                                      (least == most ? std::to_string(least)
                                                     : std::to_string(least) + " to " + std::to_string(most)) +
                                      " argument" + (most == 1 ? "" : "s") + ", not " + std::to_string(n));
    }
}

const std::string& word(const Command& c, std::size_t index, std::initializer_list<const char*> allowed) {
    const Token& token = c.arguments.at(index);
    for (const char* a : allowed) {
        if (!token.quoted && token.text == a) return token.text;
    }
    std::string list;
    for (const char* a : allowed) {
        if (!list.empty()) list += '|';
        list += a;
    }
    throw ScriptError(c.line, c.name + ": expected " + list + ", not " + quote(token.text));
}

const std::string& string(const Command& c, std::size_t index) {
    if (!c.arguments.at(index).quoted) throw ScriptError(c.line, c.name + " takes a quoted string");
    return c.arguments[index].text;
}

/// The keys `key` knows by name: the conversion keys a user may choose.
std::optional<std::uint16_t> namedKey(const Token& token) {
    if (token.quoted) return std::nullopt;
    if (token.text == "pause") return platform::KeyCodes::pause;
    if (token.text == "scroll-lock") return platform::KeyCodes::scrollLock;
    if (token.text == "right-ctrl") return platform::KeyCodes::rightControl;
    return std::nullopt;
}

bool isConfiguration(const Command& c) { return c.name == "layouts" || c.name == "keyboard"; }

/// Runs `action`, turning any error but a script error into one of `line`.
template <typename Action>
void attempt(std::size_t line, Action&& action) {
    try {
        action();
    } catch (const ScriptError&) {
        throw;
    } catch (const std::exception& error) {
        throw ScriptError(line, error.what());
    }
}

}  // namespace

ScenarioRunner::ScenarioRunner(std::ostream& out) : out_(out) {}

ScenarioRunner::~ScenarioRunner() {
    if (monitor_) monitor_->stop();
    monitor_.reset();
    if (!scratch_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(scratch_, error);
    }
}

void ScenarioRunner::run(const std::vector<Command>& commands) {
    bool started = desktop_ != nullptr;
    for (const auto& command : commands) {
        check(command);
        if (isConfiguration(command) && started) {
            throw ScriptError(command.line, command.name + " must come before every other command");
        }
        started = started || !isConfiguration(command);
    }
    for (const auto& command : commands) perform(command);
    attempt(configurationLine_, [this] { startDesktop(); });
    publishLog();
}

void ScenarioRunner::step(const Command& command) {
    check(command);
    if (isConfiguration(command) && desktop_) {
        throw ScriptError(command.line, command.name + " must come before every other command");
    }
    perform(command);
}

void ScenarioRunner::perform(const Command& command) {
    if (isConfiguration(command)) {
        configure(command);
        if (command.name == "layouts") configurationLine_ = command.line;
        return;
    }
    // A layout that cannot be compiled is the fault of the line that named it.
    attempt(configurationLine_, [this] { startDesktop(); });
    attempt(command.line, [&] { execute(command); });
}

void ScenarioRunner::publishLog() {
    // Lines on their way to the log are due now: they arrive without virtual time passing.
    desktop_->runtime().runReady();
    Logger::shared().flushNow();
}

void ScenarioRunner::check(const Command& c) const {
    const auto& n = c.name;
    if (n == "layouts") {
        if (c.arguments.empty()) throw ScriptError(c.line, "layouts needs at least one layout");
        for (const auto& a : c.arguments)
            if (a.quoted) throw ScriptError(c.line, "layouts takes XKB layout names, not strings");
    } else if (n == "keyboard") {
        expectArguments(c, 1, 1);
        word(c, 0, {"ansi", "iso"});
    } else if (n == "app") {
        expectArguments(c, 1, 2);
        if (c.arguments.size() == 2) word(c, 1, {"inaccessible", "terminal"});
    } else if (n == "keys") {
        expectArguments(c, 2, 2);
        if (c.arguments[0].quoted) throw ScriptError(c.line, "keys takes an XKB layout name, then a quoted string");
        string(c, 1);
    } else if (n == "text" || n == "type") {
        expectArguments(c, 1, 1);
        string(c, 0);
    } else if (n == "select") {
        expectArguments(c, 2, 2);
        count(c, 0, "LOC");
        count(c, 1, "LEN");
    } else if (n == "caret") {
        expectArguments(c, 1, 1);
        count(c, 0, "POS");
    } else if (n == "key") {
        expectArguments(c, 1, 6);
        if (const auto named = namedKey(c.arguments[0]); !named) {
            const auto code = integer(c, 0, "CODE");
            if (code < 0 || code > 127) throw ScriptError(c.line, "CODE must be a virtual key code from 0 to 127");
        } else if (*named == platform::KeyCodes::rightControl) {
            for (std::size_t i = 1; i < c.arguments.size(); ++i) word(c, i, {"shift"});
        }
        for (std::size_t i = 1; i < c.arguments.size(); ++i) word(c, i, {"shift", "option", "caps", "ctrl", "cmd"});
    } else if (n == "shift" || n == "rshift") {
        expectArguments(c, 0, 1);
        if (!c.arguments.empty()) seconds(c, 0);
    } else if (n == "double-shift" || n == "phrase-shift" || n == "idle" || n == "show") {
        expectArguments(c, 0, 0);
    } else if (n == "conversion-key") {
        expectArguments(c, 1, 1);
        word(c, 0, {"doubleShift", "pause", "scrollLock", "rightControl", "doubleRightControl"});
    } else if (n == "click") {
        expectArguments(c, 0, 1);
        if (!c.arguments.empty()) word(c, 0, {"left", "right", "other"});
    } else if (n == "switch-layout") {
        expectArguments(c, 1, 1);
    } else if (n == "pasteboard") {
        expectArguments(c, 1, 1);
        if (!c.arguments[0].quoted) word(c, 0, {"none", "image"});
    } else if (n == "ignore") {
        expectArguments(c, 1, 1);
        word(c, 0, {"copy", "paste", "none"});
    } else if (n == "sound" || n == "auto") {
        expectArguments(c, 1, 1);
        word(c, 0, {"on", "off"});
    } else if (n == "wait") {
        expectArguments(c, 1, 1);
        seconds(c, 0);
    } else {
        throw ScriptError(c.line, "unknown command " + quote(n));
    }
}

void ScenarioRunner::configure(const Command& c) {
    if (c.name == "layouts") {
        options_.layouts.clear();
        for (const auto& a : c.arguments) options_.layouts.push_back(a.text);
    } else {
        options_.keyboardType =
            c.arguments[0].text == "iso" ? platform::KeyboardTypes::iso : platform::KeyboardTypes::ansi;
    }
}

void ScenarioRunner::startDesktop() {
    if (desktop_) return;
    desktop_ = std::make_unique<sim::SimDesktop>(options_);
    auto& logger = Logger::shared();
    echo_ = std::make_unique<LogEcho>(logger, out_);
    logger.setEnabled(true);
    // Settings live in the desktop's own (temporary) defaults store.
    AppSettings::shared();
    monitor_ = KeyboardMonitor::create();
    char folder[] = "/tmp/parlivox-sim-XXXXXX";
    if (mkdtemp(folder)) scratch_ = folder;
    monitor_->setAutomaticModeFiles(
        {.models = shell::Locations::dataDirectory() / "language",
         .neverConvert = scratch_.empty() ? std::filesystem::path() : scratch_ / "exceptions.txt"});
    monitor_->start();
}

sim::SimApplication& ScenarioRunner::frontmost() {
    auto* app = desktop_->workspace().frontmost();
    if (!app) throw std::runtime_error("no application is frontmost");
    return *app;
}

void ScenarioRunner::execute(const Command& c) {
    auto& user = desktop_->user();
    auto& runtime = desktop_->runtime();
    const auto& n = c.name;
    if (n == "app") {
        auto* app = desktop_->workspace().applicationNamed(c.arguments[0].text);
        if (!app) app = &desktop_->launch(c.arguments[0].text);
        app->setAccessible(c.arguments.size() < 2 || c.arguments[1].text != "inaccessible");
        app->setTerminal(c.arguments.size() == 2 && c.arguments[1].text == "terminal");
        user.activate(*app);
    } else if (n == "text") {
        frontmost().setText(c.arguments[0].text);
    } else if (n == "select") {
        frontmost().select(count(c, 0, "LOC"), count(c, 1, "LEN"));
    } else if (n == "caret") {
        frontmost().setCaret(count(c, 0, "POS"));
    } else if (n == "type") {
        user.type(c.arguments[0].text, sim::SimUser::defaultKeyInterval);
    } else if (n == "keys") {
        user.typeKeysOf(c.arguments[0].text, c.arguments[1].text, sim::SimUser::defaultKeyInterval);
    } else if (n == "key") {
        std::uint64_t flags = 0;
        for (std::size_t i = 1; i < c.arguments.size(); ++i) {
            const auto& m = c.arguments[i].text;
            if (m == "shift") flags |= platform::EventFlags::shift;
            if (m == "option") flags |= platform::EventFlags::option;
            if (m == "caps") flags |= platform::EventFlags::capsLock;
            if (m == "ctrl") flags |= platform::EventFlags::control;
            if (m == "cmd") flags |= platform::EventFlags::command;
        }
        const auto named = namedKey(c.arguments[0]);
        if (named == platform::KeyCodes::rightControl) {
            // A modifier: its own press and release, with the left Shift held around it if asked.
            if (flags) user.pressShift(sim::ShiftKey::left);
            user.tapRightControl();
            if (flags) user.releaseShift(sim::ShiftKey::left);
        } else {
            user.key(named ? *named : static_cast<std::uint16_t>(integer(c, 0, "CODE")), flags);
        }
        // A conversion key by name, then everything it sets off.
        if (named) runtime.runUntilIdle();
    } else if (n == "shift" || n == "rshift") {
        user.tapShift(n == "shift" ? sim::ShiftKey::left : sim::ShiftKey::right,
                      c.arguments.empty() ? 0.05 : seconds(c, 0));
    } else if (n == "double-shift") {
        user.doubleShift(0.05, 0.1);
        runtime.runUntilIdle();
    } else if (n == "phrase-shift") {
        user.phraseShift(sim::ShiftKey::left, 0.05, 0.1);
        runtime.runUntilIdle();
    } else if (n == "conversion-key") {
        AppSettings::shared().setConversionKey(*conversionKeyFromRawValue(c.arguments[0].text));
    } else if (n == "click") {
        const std::string button = c.arguments.empty() ? "left" : c.arguments[0].text;
        user.click(button == "left"    ? sim::MouseButton::left
                   : button == "right" ? sim::MouseButton::right
                                       : sim::MouseButton::other);
    } else if (n == "switch-layout") {
        if (c.arguments[0].text == "next" && !c.arguments[0].quoted) {
            user.switchToNextLayout();
        } else {
            user.switchLayout(c.arguments[0].text);
        }
    } else if (n == "pasteboard") {
        auto& pasteboard = desktop_->pasteboard();
        pasteboard.clearContents();
        if (c.arguments[0].quoted) {
            pasteboard.setString(c.arguments[0].text);
        } else if (c.arguments[0].text == "image") {
            pasteboard.putImage();
        }
    } else if (n == "ignore") {
        const auto& what = c.arguments[0].text;
        frontmost().setIgnoresCopy(what == "copy");
        frontmost().setIgnoresPaste(what == "paste");
    } else if (n == "sound") {
        AppSettings::shared().setPlaySoundOnSwitch(c.arguments[0].text == "on");
    } else if (n == "auto") {
        AppSettings::shared().setAutoConvert(c.arguments[0].text == "on");
    } else if (n == "wait") {
        user.wait(seconds(c, 0));
    } else if (n == "idle") {
        runtime.runUntilIdle();
    } else if (n == "show") {
        show();
    }
}

void ScenarioRunner::show() {
    publishLog();
    auto* app = desktop_->workspace().frontmost();
    out_ << "text: " << quote(app ? app->text() : "") << '\n';
    out_ << "selection: " << (app ? app->selectionLocation() : 0) << ' ' << (app ? app->selectionLength() : 0) << '\n';
    auto& pasteboard = desktop_->pasteboard();
    out_ << "pasteboard: ";
    if (auto text = pasteboard.string()) {
        out_ << quote(*text);
    } else if (pasteboard.hasType(sim::SimPasteboard::imageType)) {
        out_ << "image";
    } else {
        out_ << "none";
    }
    out_ << '\n';
    auto& inputSources = desktop_->inputSources();
    auto current = inputSources.currentKeyboardInputSource();
    out_ << "layout: " << inputSources.currentIdentifier().value_or("none") << " ("
         << rawValue(current ? monitor_->layoutMapping().layoutKind(current) : CurrentLayout::unknown) << ")\n";
    out_ << "buffer: " << quote(monitor_->keyBuffer().currentWord()) << '\n';
    out_ << "phrase: " << quote(monitor_->phraseBuffer().text()) << '\n';
    out_ << "sounds: " << desktop_->sounds().played().size() << '\n';
    out_.flush();
}

}  // namespace parlivox::simtool
