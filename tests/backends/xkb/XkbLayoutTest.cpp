#include "backends/xkb/XkbLayout.h"

#include "layout/LayoutDesk.h"
#include "text/Character.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace parlivox::xkb {
namespace {

std::string typed(const XkbLayoutData& layout, std::uint16_t keyCode, std::uint32_t modifiers) {
    const auto* t = layout.translation(keyCode, modifiers);
    if (t == nullptr) return "<unknown key>";
    return text::fromUtf16(std::u16string_view(t->units.data(), t->length));
}

// The character keys in the order of the rows, left to right.
const std::vector<std::uint16_t> rowKeys = {50, 18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 12, 13, 14,
                                            15, 17, 16, 32, 34, 31, 35, 33, 30, 42, 0,  1,  2,  3,  5,  4,
                                            38, 40, 37, 41, 39, 6,  7,  8,  9,  11, 45, 46, 43, 47, 44};

std::string row(const XkbLayoutData& layout, std::uint32_t modifiers) {
    std::string out;
    for (const auto key : rowKeys) out += typed(layout, key, modifiers);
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
        {"us", 0, 0, "a"},
        {"us", 0, 2, "A"},
        {"us", 0, 4, "A"},           // Caps Lock capitalises letters
        {"us", 0, 6, "a"},           // and Shift undoes it
        {"us", 18, 4, "1"},          // but leaves digits alone
        {"us", 0, 1, "a"},           // the Command bit plays no part
        {"ru", 12, 0, "й"},
        {"ru", 12, 4, "Й"},
        {"ru", 12, 6, "й"},
        {"ru", 50, 2, "Ё"},
        {"ru", 26, 2, "?"},
        {"ru", 44, 2, ","},
        {"de", 16, 0, "z"},
        {"de", 6, 0, "y"},
        {"de", 12, 8, "@"},          // AltGr, the level-3 shift
        {"de", 12, 10, "Ω"},         // AltGr with Shift
        {"de", 26, 8, "{"},
        {"de", 0, 12, "Æ"},          // AltGr with Caps Lock
        {"us(dvorak)", 12, 0, "'"},
        {"us(dvorak)", 1, 0, "o"},
        {"us", 12, 8, "q"},          // a layout without a third level keeps the first
        {"us", 10, 0, "<"},          // the ISO key exists on a pc105 keyboard
        {"us", 36, 0, "\r"},
        {"us", 76, 0, "\r"},
        {"us", 48, 0, "\t"},
        {"us", 49, 0, " "},
        {"us", 51, 0, "\b"},
        {"us", 53, 0, "\x1b"},
        {"us", 123, 0, ""},
        {"us", 56, 2, ""},
        {"us", 57, 4, ""},
    });
    // clang-format on
}

TEST(XkbLayout, DeadKeysGiveTheirSpacingCharacters) {
    expectTyped({
        {"de", 50, 0, "^"},                           // dead_circumflex
        {"de", 24, 0, "\u00B4"},                      // dead_acute
        {"de", 24, 2, "`"},                           // dead_grave
        {"de", 24, 8, "\u00B8"},                      // dead_cedilla
        {"de", 33, 8, "\u00A8"},                      // dead_diaeresis
        {"de", 33, 10, "\u02DA"},                     // dead_abovering
        {"us(dvorak)", 12, 8, "\u00B4"},              // dead_acute
        {"us(dvorak)", 24, 8, "~"},                   // dead_tilde
        {"vn", 25, 8, "\u0323"},                      // dead_belowdot: no spacing form, so its combining mark
        {"vn", 22, 8, "\u0309"},                      // dead_hook
        {"fi", 37, 8, "\u0335"},                      // dead_stroke
        {"fi", 44, 10, "\u0326"},                     // dead_belowcomma
        {"fr(afnor)", 40, 8, "\u0338"},               // dead_longsolidusoverlay
        {"dead-vertical-lines.xkb", 0, 0, "\u030D"},  // dead_aboveverticalline
        {"dead-vertical-lines.xkb", 0, 2, "\u0329"},  // dead_belowverticalline
    });
}

TEST(XkbLayout, KnowsOnlyTheVirtualKeysOfTheTable) {
    const auto us = XkbLayoutData::fromLayoutName("us");
    EXPECT_NE(us->translation(126, 0), nullptr);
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
    const auto* emoji = layout->translation(0, 0);
    ASSERT_NE(emoji, nullptr);
    ASSERT_EQ(emoji->length, 2);
    EXPECT_EQ(emoji->units[0], u'\xD83D');
    EXPECT_EQ(emoji->units[1], u'\xDE00');
    EXPECT_EQ(typed(*layout, 0, 2), "\U0001D11E");
    EXPECT_EQ(typed(*layout, 1, 0), "e\u0301");
    EXPECT_EQ(typed(*layout, 1, 4), "E\u0301");
    EXPECT_EQ(typed(*layout, 2, 0), "");
    EXPECT_EQ(typed(*layout, 3, 0), "xy");
    EXPECT_EQ(typed(*layout, 12, 0), "q");  // untouched keys keep the included layout

    const auto fixture = XkbLayoutData::fromKeymapText(test::fixtureKeymap("ru-latin-e-diaeresis.xkb"));
    EXPECT_EQ(typed(*fixture, 50, 0), "ё");
    EXPECT_EQ(typed(*fixture, 50, 2), "\u00CB");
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
    const Case cases[] = {
        {"us", "a", 0, 0},
        {"us", "A", 0, 2},  // Shift, not Caps Lock
        {"us", "?", 44, 2},
        {"us", " ", 49, 0},
        {"us", "\t", 48, 0},
        {"us", "\r", 36, 0},  // Return before keypad Enter
        {"us", "<", 43, 2},   // Shift+comma: ANSI keyboards lack the ISO key
        {"de", "<", 10, 0},   // only the ISO key types it
        {"de", "@", 12, 8},
        {"de", "Ω", 12, 10},
        {"de", "\u00B4", 24, 0},
        {"ru", "й", 12, 0},
        {"ru", "и\u0306", 12, 0},  // decomposed й
        {"ru", "Ё", 50, 2},
        {"ru", "q", std::nullopt, 0},
        {"us", "ab", std::nullopt, 0},
        {"us", "", std::nullopt, 0},
    };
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
    // The layout types "e" + U+0301; the precomposed letter is the same character.
    const auto custom = XkbLayoutData::fromKeymapText(test::fixtureKeymap("astral.xkb"));
    const auto stroke = custom->keyStrokeFor("\u00E9");
    ASSERT_TRUE(stroke.has_value());
    EXPECT_EQ(stroke->keyCode, 1);
    EXPECT_EQ(stroke->modifiers, 0u);
}

}  // namespace
}  // namespace parlivox::xkb
