// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbComposeTable.h"

#include "layout/LayoutDesk.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

namespace parlivox::xkb {
namespace {

using Status = XkbComposeTable::Status;

class XkbComposeTableTest : public ::testing::Test {
protected:
    std::shared_ptr<const XkbComposeTable> table = test::fixtureCompose("accents.compose");
};

TEST_F(XkbComposeTableTest, ADeadKeyWaitsAndTheNextKeyCompletesTheCharacter) {
    const auto accent = table->feed(0, XKB_KEY_dead_acute);
    EXPECT_EQ(accent.status, Status::composing);
    EXPECT_NE(accent.sequence, 0u);
    EXPECT_EQ(accent.text, "");

    const auto letter = table->feed(accent.sequence, XKB_KEY_e);
    EXPECT_EQ(letter.status, Status::composed);
    EXPECT_EQ(letter.sequence, 0u);
    EXPECT_EQ(letter.text, "é");
    EXPECT_EQ(table->feed(accent.sequence, XKB_KEY_space).text, "'");
}

TEST_F(XkbComposeTableTest, EachWaitingSequenceHasANumberOfItsOwn) {
    const auto circumflex = table->feed(0, XKB_KEY_dead_circumflex);
    const auto both = table->feed(circumflex.sequence, XKB_KEY_dead_acute);
    EXPECT_EQ(both.status, Status::composing);
    EXPECT_NE(both.sequence, circumflex.sequence);
    EXPECT_EQ(table->feed(0, XKB_KEY_dead_circumflex).sequence, circumflex.sequence);
    EXPECT_EQ(table->feed(both.sequence, XKB_KEY_a).text, "ấ");
}

TEST_F(XkbComposeTableTest, AKeyThatDoesNotContinueGivesUpTheSequenceWithWhatItsKeysTypeAlone) {
    struct Case {
        std::vector<std::uint32_t> waiting;
        std::uint32_t keysym;
        const char* typedAlone;
    };
    for (const auto& c : std::vector<Case>{
             {{XKB_KEY_dead_acute}, XKB_KEY_q, "\u00B4"},
             {{XKB_KEY_dead_circumflex, XKB_KEY_dead_acute}, XKB_KEY_e, "^\u00B4"},
             {{XKB_KEY_Multi_key, XKB_KEY_o}, XKB_KEY_x, "o"},  // the Compose key types nothing
         }) {
        std::uint32_t sequence = 0;
        for (const auto keysym : c.waiting) sequence = table->feed(sequence, keysym).sequence;
        ASSERT_NE(sequence, 0u) << c.typedAlone;
        const auto step = table->feed(sequence, c.keysym);
        EXPECT_EQ(step.status, Status::cancelled) << c.typedAlone;
        EXPECT_EQ(step.sequence, 0u) << c.typedAlone;
        EXPECT_EQ(step.text, c.typedAlone);
    }
}

TEST_F(XkbComposeTableTest, ModifiersLeaveTheSequenceWaiting) {
    const auto accent = table->feed(0, XKB_KEY_dead_acute);
    const auto shift = table->feed(accent.sequence, XKB_KEY_Shift_L);
    EXPECT_EQ(shift.status, Status::ignored);
    EXPECT_EQ(shift.sequence, accent.sequence);
    EXPECT_EQ(table->feed(shift.sequence, XKB_KEY_E).text, "É");
}

TEST_F(XkbComposeTableTest, KeysThatBeginNothingAndNumbersItNeverGaveComposeNothing) {
    EXPECT_EQ(table->feed(0, XKB_KEY_a).status, Status::nothing);
    EXPECT_EQ(table->feed(0, XKB_KEY_Cyrillic_ie).status, Status::nothing);
    EXPECT_EQ(table->feed(0, XKB_KEY_dead_tilde).status, Status::nothing);  // no sequence of the fixture
    const auto stale = table->feed(4000, XKB_KEY_e);
    EXPECT_EQ(stale.status, Status::nothing);
    EXPECT_EQ(stale.text, "");
}

TEST_F(XkbComposeTableTest, OnlyDeadKeysAndTheComposeKeyMayBegin) {
    for (const std::uint32_t keysym : {XKB_KEY_dead_acute, XKB_KEY_dead_stroke, XKB_KEY_dead_longsolidusoverlay,
                                       XKB_KEY_dead_greek, XKB_KEY_Multi_key})
        EXPECT_TRUE(XkbComposeTable::mayBegin(keysym)) << keysym;
    for (const std::uint32_t keysym :
         {XKB_KEY_a, XKB_KEY_apostrophe, XKB_KEY_acute, XKB_KEY_Cyrillic_io, XKB_KEY_Shift_L, XKB_KEY_NoSymbol})
        EXPECT_FALSE(XkbComposeTable::mayBegin(keysym)) << keysym;
}

TEST(XkbComposeTable, TextThatDoesNotCompileIsAnError) {
    for (const char* text : {"<dead_acute> <e> : \"unterminated\n", "<dead_acute> <nosuchkeysym> : \"x\"\n",
                             "include \"/nonexistent/accents.compose\"\n"}) {
        try {
            XkbComposeTable::fromText(text);
            ADD_FAILURE() << "compiled: " << text;
        } catch (const ComposeError& error) {
            EXPECT_NE(std::string(error.what()).find("(input string):1:"), std::string::npos) << error.what();
        }
    }
}

TEST(XkbComposeTable, TheStandardTableIsTheSystemsEnglishOne) {
    const auto standard = XkbComposeTable::standard();
    EXPECT_EQ(standard, XkbComposeTable::standard());
    ASSERT_TRUE(standard->load()) << "libx11-data's Compose file for en_US.UTF-8 is missing";
    const auto accent = standard->feed(0, XKB_KEY_dead_acute);
    EXPECT_EQ(standard->feed(accent.sequence, XKB_KEY_e).text, "é");
    EXPECT_EQ(standard->feed(accent.sequence, XKB_KEY_space).text, "'");
    const auto stroke = standard->feed(0, XKB_KEY_dead_stroke);
    EXPECT_EQ(standard->feed(stroke.sequence, XKB_KEY_l).text, "ł");
}

}  // namespace
}  // namespace parlivox::xkb
