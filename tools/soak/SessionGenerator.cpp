// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/SessionGenerator.h"

#include "platform/KeyCodes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace parlivox::soak {

namespace {

namespace keys = platform::KeyCodes;

/// Documents and fields the user opens: wrong-layout words, both scripts, digits and punctuation,
/// accents precomposed and combining, emoji, line breaks and other scripts.
const std::vector<std::string> texts = {
    "",
    "ghbdtn",
    "привет",
    "hello world",
    "Ghbdtn, vbh!",
    "руддщ цщкдв",
    "2024-01-01",
    "na\u00EFve caf\u00E9",
    "e\u0301t\u00E9",
    "\U0001F44D\U0001F3FD ok",
    "ghbdtn привет",
    "ЙЦУКЕН qwerty",
    "\"quoted\" text",
    "tab\there",
    "two\nlines",
    "a\r\nb",
    "Ёжик в тумане",
    "[{;',./}]",
    "\u65E5\u672C\u8A9E",
    "vjcrdf? Vjcrdf!",
};

const std::vector<std::string> clippings = {"saved", "ghbdtn", "", "two\nlines", "\U0001F44D", "Привет"};

struct AppKind {
    const char* name;
    bool inaccessible;
};
const std::vector<AppKind> applications = {
    {"Editor", false}, {"Notes", false}, {"Terminal", true}, {"Browser", false}, {"Mail", true},
};

enum class Action {
    type,
    characterKey,
    doubleShift,
    doubleShiftTypingOn,
    backspace,
    boundaryKey,
    commandKey,
    controlKey,
    shiftTap,
    click,
    select,
    caret,
    app,
    text,
    switchLayout,
    pasteboard,
    ignore,
    sound,
    wait,
};

/// How often each action comes, per thousand steps.
constexpr std::array<std::pair<Action, std::size_t>, 19> weights{{
    {Action::type, 300},     {Action::characterKey, 20}, {Action::doubleShift, 110}, {Action::doubleShiftTypingOn, 25},
    {Action::backspace, 90}, {Action::boundaryKey, 30},  {Action::commandKey, 30},   {Action::controlKey, 10},
    {Action::shiftTap, 20},  {Action::click, 30},        {Action::select, 80},       {Action::caret, 30},
    {Action::app, 50},       {Action::text, 35},         {Action::switchLayout, 50}, {Action::pasteboard, 50},
    {Action::ignore, 15},    {Action::sound, 5},         {Action::wait, 20},
}};

/// Beyond this the user starts a new document: fields stay small enough to check after every step.
constexpr std::size_t longField = 300;

}  // namespace

SessionSetup SessionGenerator::setupFor(std::uint64_t seed) {
    std::mt19937_64 random(seed ^ 0x5eedULL);
    SessionSetup setup;
    if (random() % 4 == 0) setup.layouts = {"ru", "us"};
    setup.iso = random() % 3 == 0;
    const char* const cyrillic[] = {"ru", "ru", "ua", "by"};
    std::replace(setup.layouts.begin(), setup.layouts.end(), std::string("ru"), std::string(cyrillic[random() % 4]));
    return setup;
}

SessionGenerator::SessionGenerator(std::uint64_t seed, const SessionSetup& setup, const LayoutFacts& facts)
    : random_(seed), facts_(facts), setup_(setup), model_(setup, facts) {}

std::vector<Step> SessionGenerator::generate(std::size_t events) {
    std::vector<Step> steps;
    for (std::size_t made = 0; made < events;) {
        steps.push_back(next());
        last_ = steps.back();
        model_.apply(steps.back());
        made += inputEvents(steps.back());
    }
    return steps;
}

std::string SessionGenerator::word() {
    const std::string& layout = model_.layout();
    std::string out;
    // Now and then a word longer than one batch of erasing Backspaces.
    const std::size_t length = chance(0.03) ? 15 + below(30) : 1 + below(8);
    for (std::size_t i = 0; i < length; ++i) {
        if (i == 0 && chance(0.15)) {
            out += pick(facts_.capitals(layout));
        } else if (chance(0.08)) {
            out += pick(facts_.symbols(layout));
        } else {
            out += pick(facts_.letters(layout));
        }
    }
    return out;
}

std::string SessionGenerator::typing() {
    std::string out = word();
    for (std::size_t more = below(3) == 0 ? 1 + below(2) : 0; more > 0; --more) {
        out += ' ';
        out += word();
    }
    if (chance(0.3)) out += chance(0.2) ? "   " : " ";
    return out;
}

Step SessionGenerator::characterKey() {
    // A key of the main block (not Return, Tab, Space, Delete or the ISO key), with Caps Lock,
    // Option or Shift.
    steps::Key key{keys::characterKeys[below(keys::characterKeys.size())]};
    switch (below(5)) {
        case 0:
            key.caps = true;
            break;
        case 1:
            key.caps = key.shift = true;
            break;
        case 2:
            key.option = true;
            break;
        case 3:
            key.option = key.shift = true;
            break;
        default:
            key.shift = true;
            break;
    }
    return key;
}

Step SessionGenerator::selection() {
    const std::size_t length = model_.frontmost().field.length();
    const std::size_t location = below(length + 1);
    const std::size_t room = length - location;
    return steps::Select{location, room == 0 ? 0 : 1 + below(room)};
}

Step SessionGenerator::application() {
    const auto& front = model_.frontmost().name;
    for (;;) {
        const auto& app = pick(applications);
        if (app.name != front || chance(0.1)) return steps::App{app.name, app.inaccessible};
    }
}

Step SessionGenerator::pasteboard() {
    switch (below(4)) {
        case 0:
            return steps::Pasteboard{steps::Pasteboard::Kind::none, {}};
        case 1:
            return steps::Pasteboard{steps::Pasteboard::Kind::image, {}};
        default:
            return steps::Pasteboard{steps::Pasteboard::Kind::text, pick(clippings)};
    }
}

Step SessionGenerator::next() {
    if (model_.frontmost().field.length() > longField) return steps::Text{pick(texts)};
    // Text is often selected in order to convert it.
    if (std::holds_alternative<steps::Select>(last_) && chance(0.5)) return steps::DoubleShift{};
    std::size_t roll = below(1000);
    Action action = Action::type;
    for (const auto& [candidate, weight] : weights) {
        if (roll < weight) {
            action = candidate;
            break;
        }
        roll -= weight;
    }
    switch (action) {
        case Action::type:
            return steps::Type{typing()};
        case Action::characterKey:
            return characterKey();
        case Action::doubleShift:
            return steps::DoubleShift{chance(0.2)};
        case Action::doubleShiftTypingOn: {
            const auto& letters = facts_.letters(model_.layout());
            std::string text;
            for (std::size_t n = below(4); n > 0; --n) text += chance(0.2) ? " " : pick(letters);
            return steps::DoubleShiftTypingOn{text, chance(0.2) ? 1 + below(2) : 0};
        }
        case Action::backspace:
            return steps::Key{keys::deleteKey};
        case Action::boundaryKey:
            return steps::Key{pick(std::vector<std::uint16_t>{keys::returnKey, keys::tab, keys::escape})};
        case Action::commandKey:
            // Copy and paste, and a shortcut the field ignores (select all).
            return steps::Key{pick(std::vector<std::uint16_t>{keys::c, keys::v, keys::v, keys::a}), true};
        case Action::controlKey:
            return steps::Key{pick(std::vector<std::uint16_t>{keys::c, keys::a}), false, true};
        case Action::shiftTap:
            return steps::ShiftTap{chance(0.3), chance(0.2) ? 0.3 : 0.05};
        case Action::click:
            return steps::Click{pick(std::vector<std::string>{"left", "left", "right", "other"})};
        case Action::select:
            return selection();
        case Action::caret:
            return steps::Caret{below(model_.frontmost().field.length() + 1)};
        case Action::app:
            return application();
        case Action::text:
            return steps::Text{pick(texts)};
        case Action::switchLayout: {
            const auto& current = model_.layout();
            const auto& other = setup_.layouts[0] == current ? setup_.layouts[1] : setup_.layouts[0];
            return steps::SwitchLayout{chance(0.8) ? other : current};
        }
        case Action::pasteboard:
            return pasteboard();
        case Action::ignore:
            return steps::Ignore{pick(std::vector<std::string>{"copy", "paste", "none", "none", "none", "none"})};
        case Action::sound:
            return steps::Sound{chance(0.5)};
        case Action::wait:
            return steps::Wait{pick(std::vector<double>{0.3, 1, 2.5})};
    }
    return steps::DoubleShift{};
}

}  // namespace parlivox::soak
