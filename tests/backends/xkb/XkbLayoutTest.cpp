// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbLayout.h"

#include "layout/LayoutDesk.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace parlivox::xkb {
namespace {

namespace K = platform::KeyCodes;

std::string typed(const XkbLayoutData& layout, std::uint16_t keyCode, std::uint32_t modifiers) {
    const auto* t = layout.translation(keyCode, modifiers);
    if (t == nullptr) return "<unknown key>";
    return text::fromUtf16(std::u16string_view(t->units.data(), t->length));
}

std::string row(const XkbLayoutData& layout, std::uint32_t modifiers) {
    std::string out;
    for (const auto key : K::characterKeys) out += typed(layout, key, modifiers);
    return out;
}

TEST(XkbLayout, KeyCodesSitWhereAMacKeyboardHasThem) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    EXPECT_EQ(row(*us, 0), "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./");
    EXPECT_EQ(row(*us, 2), "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?");
    const auto ru = XkbLayoutData::fromLayoutName("ru");
    EXPECT_EQ(row(*ru, 0), "ё1234567890-=йцукенгшщзхъ\\фывапролджэячсмитьбю.");
    EXPECT_EQ(row(*ru, 2), "Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪ/ФЫВАПРОЛДЖЭЯЧСМИТЬБЮ,");
}

/// What a key types in a layout with the given modifier state.
struct TypedKey {
    const char* layout;
    std::uint16_t keyCode;
    std::uint32_t modifiers;
    const char* expected;
};

/// A layout by name, or compiled from a fixture keymap when the name ends in ".xkb".
std::shared_ptr<const XkbLayoutData> layoutNamed(const std::string& name) {
    if (name.ends_with(".xkb")) return XkbLayoutData::fromKeymapText(test::fixtureKeymap(name));
    return XkbLayoutData::fromLayoutName(name);
}

void expectTyped(std::initializer_list<TypedKey> cases) {
    for (const auto& c : cases) {
        const auto layout = layoutNamed(c.layout);
        EXPECT_EQ(typed(*layout, c.keyCode, c.modifiers), c.expected)
            << c.layout << " key " << c.keyCode << " modifiers " << c.modifiers;
    }
}

TEST(XkbLayout, TranslatesEveryModifierState) {
    // clang-format off
    expectTyped({
        {"us", K::a, 0, "a"},
        {"us", K::a, 2, "A"},
        {"us", K::a, 4, "A"},             // Caps Lock capitalises letters
        {"us", K::a, 6, "a"},             // and Shift undoes it
        {"us", K::digit1, 4, "1"},        // but leaves digits alone
        {"us", K::a, 1, "a"},             // the Command bit plays no part
        {"ru", K::q, 0, "й"},
        {"ru", K::q, 4, "Й"},
        {"ru", K::q, 6, "й"},
        {"ru", K::grave, 2, "Ё"},
        {"ru", K::digit7, 2, "?"},
        {"ru", K::slash, 2, ","},
        {"de", K::y, 0, "z"},
        {"de", K::z, 0, "y"},
        {"de", K::q, 8, "@"},             // AltGr, the level-3 shift
        {"de", K::q, 10, "Ω"},            // AltGr with Shift
        {"de", K::digit7, 8, "{"},
        {"de", K::a, 12, "Æ"},            // AltGr with Caps Lock
        {"us(dvorak)", K::q, 0, "'"},
        {"us(dvorak)", K::s, 0, "o"},
        {"us", K::q, 8, "q"},             // a layout without a third level keeps the first
        {"us", K::isoSection, 0, "<"},    // the ISO key exists on a pc105 keyboard
        {"us", K::returnKey, 0, "\r"},
        {"us", K::keypadEnter, 0, "\r"},
        {"us", K::tab, 0, "\t"},
        {"us", K::space, 0, " "},
        {"us", K::deleteKey, 0, "\b"},
        {"us", K::escape, 0, "\x1b"},
        {"us", K::leftArrow, 0, ""},
        {"us", K::leftShift, 2, ""},
        {"us", K::capsLock, 4, ""},
    });
    // clang-format on
}

TEST(XkbLayout, DeadKeysGiveTheirSpacingCharacters) {
    expectTyped({
        {"de", K::grave, 0, "^"},                        // dead_circumflex
        {"de", K::equal, 0, "\u00B4"},                   // dead_acute
        {"de", K::equal, 2, "`"},                        // dead_grave
        {"de", K::equal, 8, "\u00B8"},                   // dead_cedilla
        {"de", K::leftBracket, 8, "\u00A8"},             // dead_diaeresis
        {"de", K::leftBracket, 10, "\u02DA"},            // dead_abovering
        {"us(dvorak)", K::q, 8, "\u00B4"},               // dead_acute
        {"us(dvorak)", K::equal, 8, "~"},                // dead_tilde
        {"vn", K::digit9, 8, "\u0323"},                  // dead_belowdot: no spacing form, so its combining mark
        {"vn", K::digit6, 8, "\u0309"},                  // dead_hook
        {"fi", K::l, 8, "\u0335"},                       // dead_stroke
        {"fi", K::slash, 10, "\u0326"},                  // dead_belowcomma
        {"fr(afnor)", K::k, 8, "\u0338"},                // dead_longsolidusoverlay
        {"dead-vertical-lines.xkb", K::a, 0, "\u030D"},  // dead_aboveverticalline
        {"dead-vertical-lines.xkb", K::a, 2, "\u0329"},  // dead_belowverticalline
    });
}

TEST(XkbLayout, KnowsOnlyTheVirtualKeysOfTheTable) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    EXPECT_NE(us->translation(K::upArrow, 0), nullptr);
    EXPECT_EQ(us->translation(52, 0), nullptr);
    EXPECT_EQ(us->translation(127, 0), nullptr);
    EXPECT_EQ(us->translation(500, 0), nullptr);
}

TEST(XkbLayout, CompilesEachNameOnceAndKeepsTheName) {
    const auto first = XkbLayoutData::fromLayoutName("us(dvorak)");
    EXPECT_EQ(first, XkbLayoutData::fromLayoutName("us(dvorak)"));
    EXPECT_EQ(first->name(), "us(dvorak)");
    EXPECT_EQ(XkbLayoutData::fromKeymapText(test::fixtureKeymap("astral.xkb"))->name(), "custom");
}

TEST(XkbLayout, KeymapTextGivesWhatItsKeysSay) {
    const auto layout = XkbLayoutData::fromKeymapText(test::fixtureKeymap("astral.xkb"));
    const auto* emoji = layout->translation(K::a, 0);
    ASSERT_NE(emoji, nullptr);
    ASSERT_EQ(emoji->length, 2);
    EXPECT_EQ(emoji->units[0], u'\xD83D');
    EXPECT_EQ(emoji->units[1], u'\xDE00');
    EXPECT_EQ(typed(*layout, K::a, 2), "\U0001D11E");
    EXPECT_EQ(typed(*layout, K::s, 0), "e\u0301");
    EXPECT_EQ(typed(*layout, K::s, 4), "E\u0301");
    EXPECT_EQ(typed(*layout, K::d, 0), "");
    EXPECT_EQ(typed(*layout, K::f, 0), "xy");
    EXPECT_EQ(typed(*layout, K::q, 0), "q");  // untouched keys keep the included layout

    const auto fixture = XkbLayoutData::fromKeymapText(test::fixtureKeymap("ru-latin-e-diaeresis.xkb"));
    EXPECT_EQ(typed(*fixture, K::grave, 0), "ё");
    EXPECT_EQ(typed(*fixture, K::grave, 2), "\u00CB");
}

TEST(XkbLayout, UnknownLayoutNamesAreErrorsNamingTheLayout) {
    for (const std::string name : {"xx", "us(nosuch)", "us(", "(dvorak)", "", "us,ru", "us|ru", "us(dvorak|x)"}) {
        try {
            XkbLayoutData::fromLayoutName(name);
            ADD_FAILURE() << "compiled \"" << name << "\"";
        } catch (const LayoutError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + name + "\""), std::string::npos) << error.what();
        }
    }
}

TEST(XkbLayout, KeymapTextThatDoesNotCompileIsAnError) {
    for (const std::string text : {"xkb_keymap { garbage", "", "xkb_keymap { xkb_symbols { include \"nosuch\" }; };"}) {
        try {
            XkbLayoutData::fromKeymapText(text);
            ADD_FAILURE() << "compiled: " << text;
        } catch (const LayoutError& error) {
            EXPECT_NE(std::string(error.what()).find("\"custom\""), std::string::npos) << error.what();
        }
    }
}

TEST(XkbLayout, FindsTheKeyStrokeForACharacter) {
    struct Case {
        const char* layout;
        std::string character;
        std::optional<std::uint16_t> keyCode;
        std::uint32_t modifiers;
    };
    // clang-format off
    const Case cases[] = {
        {"us", "a", K::a, 0},
        {"us", "A", K::a, 2},           // Shift, not Caps Lock
        {"us", "?", K::slash, 2},
        {"us", " ", K::space, 0},
        {"us", "\t", K::tab, 0},
        {"us", "\r", K::returnKey, 0},  // Return before keypad Enter
        {"us", "<", K::comma, 2},       // Shift+comma: ANSI keyboards lack the ISO key
        {"de", "<", K::isoSection, 0},  // only the ISO key types it
        {"de", "@", K::q, 8},
        {"de", "Ω", K::q, 10},
        {"de", "\u00B4", K::equal, 0},
        {"ru", "й", K::q, 0},
        {"ru", "и\u0306", K::q, 0},     // decomposed й
        {"ru", "Ё", K::grave, 2},
        {"ru", "q", std::nullopt, 0},
        {"us", "ab", std::nullopt, 0},
        {"us", "", std::nullopt, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto stroke = XkbLayoutData::fromLayoutName(c.layout)->keyStrokeFor(c.character);
        if (!c.keyCode) {
            EXPECT_FALSE(stroke.has_value()) << c.layout << " " << c.character;
            continue;
        }
        ASSERT_TRUE(stroke.has_value()) << c.layout << " " << c.character;
        EXPECT_EQ(stroke->keyCode, *c.keyCode) << c.layout << " " << c.character;
        EXPECT_EQ(stroke->modifiers, c.modifiers) << c.layout << " " << c.character;
    }
    // A dead key types its accent only with the key after it: a key that types it at once wins, and
    // one found only on a dead key says so.
    const auto intl = XkbLayoutData::fromLayoutName("us(intl)")->keyStrokeFor("'");
    ASSERT_TRUE(intl.has_value());
    EXPECT_EQ(intl->keyCode, K::quote);
    EXPECT_EQ(intl->modifiers, 8u) << "AltGr+' rather than the dead acute on the key alone";
    EXPECT_FALSE(intl->deadKey);
    const auto circumflex = XkbLayoutData::fromLayoutName("de")->keyStrokeFor("^");
    ASSERT_TRUE(circumflex.has_value());
    EXPECT_TRUE(circumflex->deadKey);
    // The layout types "e" + U+0301; the precomposed letter is the same character.
    const auto custom = XkbLayoutData::fromKeymapText(test::fixtureKeymap("astral.xkb"));
    const auto stroke = custom->keyStrokeFor("\u00E9");
    ASSERT_TRUE(stroke.has_value());
    EXPECT_EQ(stroke->keyCode, K::s);
    EXPECT_EQ(stroke->modifiers, 0u);
}

}  // namespace
}  // namespace parlivox::xkb
