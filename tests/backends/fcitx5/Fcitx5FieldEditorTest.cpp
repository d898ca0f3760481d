// SPDX-License-Identifier: GPL-3.0-or-later
// The field editor against an input context of the test's own that records what reaches it and
// reports its text only when told: how a field is erased and typed into, what its reports are
// believed for, and what waits for the field to show the edits.

#include "backends/fcitx5/Fcitx5FieldEditor.h"
#include "backends/fcitx5/Fcitx5FieldText.h"
#include "platform/KeyCodes.h"
#include "runtime/VirtualRuntime.h"
#include "text/Character.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/surroundingtext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::fcitx5 {
namespace {

namespace K = platform::KeyCodes;

class Field final : public fcitx::InputContext {
public:
    Field(fcitx::InputContextManager& manager, const char* frontend)
        : InputContext(manager, "test"), frontend_(frontend) {
        created();
        setCapabilityFlags(fcitx::CapabilityFlag::SurroundingText);
        focusIn();
    }
    ~Field() override { destroy(); }

    const char* frontend() const override { return frontend_; }

    std::vector<std::string> received;

protected:
    void commitStringImpl(const std::string& text) override { received.push_back("commit " + text); }
    void deleteSurroundingTextImpl(int offset, unsigned int size) override {
        received.push_back("delete " + std::to_string(offset) + " " + std::to_string(size));
    }
    void forwardKeyImpl(const fcitx::ForwardKeyEvent& event) override {
        if (!event.isRelease()) received.push_back("key " + event.rawKey().toString());
    }
    void updatePreeditImpl() override {}

private:
    const char* frontend_;
};

class Fcitx5FieldEditorTest : public ::testing::Test {
protected:
    /// The field says what it shows: all of `text` before the cursor, or from `anchor` on selected.
    void report(Field& field, const std::string& text, std::optional<unsigned int> anchor = std::nullopt) {
        const auto length = static_cast<unsigned int>(fcitx::utf8::length(text));
        field.surroundingText().setText(text, length, anchor.value_or(length));
        known_.reported(field);
        editor_.fieldReported(field);
    }
    /// The focus comes to the field, which reports `text` with it.
    void focus(Field& field, const std::string& text) {
        const auto length = static_cast<unsigned int>(fcitx::utf8::length(text));
        field.surroundingText().setText(text, length, length);
        known_.focusIn(field, false);
        editor_.setTarget(&field);
    }
    void apply(std::initializer_list<platform::Event> events) {
        for (const auto& event : events) editor_.apply(event);
    }
    static platform::Event erase() { return platform::Event(platform::keyDown, K::deleteKey); }
    static platform::Event typed(const std::string& text) {
        platform::Event event(platform::keyDown, K::a);
        event.setUnicodeString(text::toUtf16(text));
        return event;
    }

    fcitx::InputContextManager manager_;
    runtime::VirtualRuntime runtime_;
    Fcitx5Pasteboard pasteboard_;
    Fcitx5FieldText known_;
    Fcitx5FieldEditor editor_{runtime_, pasteboard_, known_,
                              [this](const std::optional<std::string>& text) { known_.edited(text); }};
};

TEST_F(Fcitx5FieldEditorTest, AFieldOverTheBusIsErasedAndTypedAtOnce) {
    Field field(manager_, "dbus");
    focus(field, "hello привет");
    apply({erase(), erase(), typed("g")});
    EXPECT_EQ(field.received, (std::vector<std::string>{"delete -1 1", "delete -1 1", "commit g"}));
}

TEST_F(Fcitx5FieldEditorTest, AWaylandFieldIsAskedItsTextThenErasedWithKeysAndTheTextWaitsUntilItShowsTheErase) {
    for (const char* frontend : {"wayland_v2", "wayland"}) {
        Field field(manager_, frontend);
        focus(field, "hello при");
        // As a conversion does: the field reports its text only later.
        editor_.beginEdits();
        std::optional<bool> after;
        apply({erase(), erase(), erase(), typed("g"), typed("h")});
        editor_.afterEdits([&](bool reached) { after = reached; });
        // An empty commit has the field tell its text as it is now.
        EXPECT_EQ(field.received, (std::vector<std::string>{"commit "})) << frontend;
        report(field, "hello при");
        EXPECT_EQ(field.received,
                  (std::vector<std::string>{"commit ", "key BackSpace", "key BackSpace", "key BackSpace"}))
            << frontend;
        // Halfway there: still waiting.
        report(field, "hello п");
        EXPECT_EQ(field.received.size(), 4u) << frontend;
        report(field, "hello ");
        EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace", "key BackSpace",
                                                            "key BackSpace", "commit g", "commit h"}))
            << frontend;
        // The word is out; it has reached the field once the field reports after it.
        EXPECT_FALSE(after) << frontend;
        report(field, "hello g");
        EXPECT_EQ(after, true) << frontend;
        editor_.endEdits();
        editor_.setTarget(nullptr);
    }
}

// Firefox answers the input method's commits with its text from before them: the answer to the
// empty commit, not the older report, says what the erase takes.
TEST_F(Fcitx5FieldEditorTest, TheFieldsAnswerBeforeAnEraseCountsNotAnOlderReport) {
    Field field(manager_, "wayland_v2");
    focus(field, "рудд");
    editor_.beginEdits();
    apply({erase(), erase(), erase(), erase(), erase(), typed("h")});
    report(field, "руддщ");
    report(field, "");
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace", "key BackSpace", "key BackSpace",
                                                        "key BackSpace", "key BackSpace", "commit h"}));
}

// A field that holds less than the word does not hold the word: nothing is typed over it.
TEST_F(Fcitx5FieldEditorTest, AnEraseTheFieldCannotAccountForTypesNothingAndDidNotReachIt) {
    for (const char* frontend : {"dbus", "wayland_v2"}) {
        Field field(manager_, frontend);
        focus(field, "ab");
        editor_.beginEdits();
        std::optional<bool> after;
        apply({erase(), erase(), erase(), typed("x")});
        if (std::string_view(frontend) == "wayland_v2") {
            report(field, "ab");
            report(field, "a");
            report(field, "");
        }
        editor_.afterEdits([&](bool reached) { after = reached; });
        EXPECT_EQ(std::count(field.received.begin(), field.received.end(), "commit x"), 0) << frontend;
        EXPECT_EQ(after, false) << frontend;
        editor_.endEdits();
        editor_.setTarget(nullptr);
    }
}

// Typed over a field that has not taken the erase, the word would land among the old one's letters.
TEST_F(Fcitx5FieldEditorTest, WhatWaitsForAnEraseTheFieldNeverShowsIsDroppedAndTheEditsDidNotReachIt) {
    Field field(manager_, "wayland_v2");
    focus(field, "hello при");
    editor_.beginEdits();
    std::optional<bool> after;
    apply({erase(), typed("x")});
    report(field, "hello при");
    editor_.afterEdits([&](bool reached) { after = reached; });
    runtime_.advance(Fcitx5FieldEditor::waitLimit * 0.9);
    // Asked again and again, it never says.
    EXPECT_GT(std::count(field.received.begin(), field.received.end(), "commit "), 5);
    std::erase(field.received, "commit ");
    EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace"}));
    EXPECT_FALSE(after);
    runtime_.advance(Fcitx5FieldEditor::waitLimit * 0.2);
    std::erase(field.received, "commit ");
    EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace"}));
    EXPECT_EQ(after, false);
}

// Chromium tells its text after a commit of the input method's, not always after keys.
TEST_F(Fcitx5FieldEditorTest, AFieldThatShowsItsEraseOnlyWhenAskedAgainGetsTheWordThen) {
    Field field(manager_, "wayland_v2");
    focus(field, "ab");
    editor_.beginEdits();
    apply({erase(), typed("x")});
    report(field, "ab");
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace"}));
    // Asked again only once it has been silent a whole interval.
    runtime_.advance(Fcitx5FieldEditor::askInterval);
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace"}));
    runtime_.advance(Fcitx5FieldEditor::askInterval);
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace", "commit "}));
    report(field, "a");
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace", "commit ", "commit x"}));
}

// A field that does not answer is erased from what it reported last.
TEST_F(Fcitx5FieldEditorTest, AFieldThatDoesNotTellItsTextIsErasedFromItsLastReport) {
    Field field(manager_, "wayland");
    focus(field, "ab");
    editor_.beginEdits();
    apply({erase()});
    runtime_.advance(Fcitx5FieldEditor::askLimit * 1.1);
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ", "key BackSpace"}));
}

// A Wayland field that reports no text around its caret gets BackSpace keys and the word as text,
// in one commit: a letter forwarded as a key would be typed with the compositor's keymap, and foot
// drops a commit that comes after it told the compositor of its caret again, as it does after each.
TEST_F(Fcitx5FieldEditorTest, AWaylandFieldThatReportsNothingGetsKeysForTheEraseAndTextForTheWord) {
    for (const char* frontend : {"wayland_v2", "wayland"}) {
        Field field(manager_, frontend);
        known_.focusIn(field, false);
        editor_.setTarget(&field);
        editor_.beginEdits();
        std::optional<bool> after;
        apply({erase(), erase(), typed("п")});
        runtime_.advance(0.002);  // the engine's pause after a character
        apply({typed("р")});
        editor_.afterEdits([&](bool reached) { after = reached; });
        // A moment later, so that the keys are not in the field's hands with the commits.
        EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace", "key BackSpace"})) << frontend;
        runtime_.advance(Fcitx5FieldEditor::settleTime);
        EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace", "key BackSpace", "commit пр"}))
            << frontend;
        EXPECT_EQ(after, true) << frontend;
        editor_.endEdits();
        editor_.setTarget(nullptr);
    }
}

// Characters typed a moment apart into a Wayland field that tells nothing go out together, once
// the typing pauses or something else is to go out after them.
TEST_F(Fcitx5FieldEditorTest, CharactersForAWaylandFieldThatReportsNothingGoOutTogether) {
    Field field(manager_, "wayland_v2");
    known_.focusIn(field, false);
    editor_.setTarget(&field);
    apply({typed("к")});
    runtime_.advance(0.002);
    apply({typed("а")});
    EXPECT_EQ(field.received, (std::vector<std::string>{}));
    runtime_.advance(Fcitx5FieldEditor::gatherTime);
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ка"}));
    apply({typed("к"), erase()});
    EXPECT_EQ(field.received, (std::vector<std::string>{"commit ка", "commit к", "key BackSpace"}));
}

// A word in a Wayland field that tells nothing, and the next one a little less than the wait's
// limit later: the wait the first word's end started is over with it, and does not cut the
// second one short (foot on sway: a conversion soon after another was "not complete").
TEST_F(Fcitx5FieldEditorTest, AWordSoonAfterAnotherInAFieldThatReportsNothingReachesItToo) {
    Field field(manager_, "wayland_v2");
    known_.focusIn(field, false);
    editor_.setTarget(&field);
    for (int word = 0; word < 3; ++word) {
        editor_.beginEdits();
        std::optional<bool> after;
        apply({erase(), typed("п")});
        editor_.afterEdits([&](bool reached) { after = reached; });
        runtime_.advance(Fcitx5FieldEditor::settleTime);
        EXPECT_EQ(after, true) << "word " << word;
        editor_.endEdits();
        runtime_.advance(Fcitx5FieldEditor::waitLimit - Fcitx5FieldEditor::settleTime - 0.01);
    }
}

// The field's report of the addon's last edit can come after a key typed on behind it (under
// load, the held keys' replay): it is the edit's, and the key's report that follows is the key's,
// not a change of the field's own that would end the next word.
TEST_F(Fcitx5FieldEditorTest, AnEditsReportThatComesAfterTheNextKeyLeavesTheKeyItsOwnReport) {
    Field field(manager_, "dbus");
    focus(field, "ghbdtn ");
    known_.edited("привет ");
    known_.typed();
    field.surroundingText().setText("привет ", 7, 7);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::edited);
    field.surroundingText().setText("привет к", 8, 8);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::typed);
}

// A report without the white space at the end of the edits may be one halfway through them: the
// field's next report, which shows them whole, is theirs too, not a change of the field's own.
TEST_F(Fcitx5FieldEditorTest, AReportOfTheEditsButTheirLastSpaceIsFollowedByTheirsWhole) {
    Field field(manager_, "dbus");
    focus(field, "ok ghbdtn ");
    known_.edited("ok привет ");
    field.surroundingText().setText("ok привет", 9, 9);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::edited);
    field.surroundingText().setText("ok привет ", 10, 10);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::edited);
    // LibreOffice never shows the space: its next key is the user's.
    known_.edited("привет ");
    field.surroundingText().setText("привет", 6, 6);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::edited);
    EXPECT_EQ(known_.textBeforeCursor(), "привет ");
    known_.typed();
    field.surroundingText().setText("привет к", 8, 8);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::typed);
}

// Firefox reports a key's new text first and its caret after it: two reports of one key, the
// second no change of the field's own (the word lost its first letters typed fast on a busy
// machine).
TEST_F(Fcitx5FieldEditorTest, AKeysTextReportedBeforeItsCaretIsOneKeys) {
    Field field(manager_, "wayland_v2");
    focus(field, "hello ");
    for (const std::string text : {"hello g", "hello gh"}) {
        known_.typed();
        const auto length = static_cast<unsigned int>(fcitx::utf8::length(text));
        field.surroundingText().setText(text, length - 1, length - 1);
        EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::typed) << text;
        field.surroundingText().setText(text, length, length);
        EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::typed) << text;
    }
    // A click that moves the caret is still one.
    field.surroundingText().setText("hello gh", 2, 2);
    EXPECT_EQ(known_.reported(field), Fcitx5FieldText::Report::changedByItself);
}

// Firefox answers a commit with its text from before it: the next conversion erases what the
// addon wrote, not what the stale report shows.
TEST_F(Fcitx5FieldEditorTest, AReportOlderThanTheLastEditIsNotBelieved) {
    Field field(manager_, "wayland_v2");
    focus(field, "ab ghbdtn");
    editor_.beginEdits();
    apply({erase(), erase()});
    report(field, "ab ghbdtn");
    report(field, "ab ghbd");
    apply({typed("п"), typed("р")});
    // The field answers the commits with its text from before them.
    report(field, "ab ghb");
    editor_.endEdits();
    EXPECT_EQ(known_.textBeforeCursor(), "ab ghbdпр");
    EXPECT_FALSE(known_.selection());
    EXPECT_EQ(field.received,
              (std::vector<std::string>{"commit ", "key BackSpace", "key BackSpace", "commit п", "commit р"}));
}

// A terminal reports its prompt once and nothing of what is typed after it (Konsole over KWin's
// text-input-v2), with the anchor at the start of the line.
TEST_F(Fcitx5FieldEditorTest, AReportOlderThanTheUsersLastKeyIsNotBelievedNorItsSelection) {
    Field field(manager_, "wayland");
    field.surroundingText().setText("$ ", 2, 0);
    known_.focusIn(field, false);
    editor_.setTarget(&field);
    EXPECT_FALSE(known_.selection());  // nothing yet shows the field's reports follow it
    known_.typed();
    EXPECT_FALSE(known_.textBeforeCursor());
    apply({erase(), typed("п")});
    runtime_.advance(Fcitx5FieldEditor::settleTime + Fcitx5FieldEditor::gatherTime);
    EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace", "commit п"}));
}

TEST_F(Fcitx5FieldEditorTest, ASelectionIsBelievedOnceTheFieldsReportsFollowIt) {
    Field field(manager_, "dbus");
    focus(field, "ghbdtn vbh");
    report(field, "ghbdtn vbh", 6);
    ASSERT_TRUE(known_.selection());
    EXPECT_EQ(known_.selection()->selectedText(), " vbh");
    field.setCapabilityFlags(
        fcitx::CapabilityFlags{fcitx::CapabilityFlag::SurroundingText, fcitx::CapabilityFlag::Terminal});
    report(field, "ghbdtn vbh", 7);
    EXPECT_FALSE(known_.selection()) << "a terminal's selection is its pointer's";
}

// On wlroots one input context serves every field: the one coming back may be another.
TEST_F(Fcitx5FieldEditorTest, AnInputContextThatComesBackIsTheSameFieldOnlyWhenItReportsTheSameText) {
    Field field(manager_, "wayland_v2");
    focus(field, "hello");
    known_.focusOut();
    EXPECT_FALSE(known_.focusIn(field, true)) << "no report since it went";
    EXPECT_FALSE(known_.textBeforeCursor());
    report(field, "hello");
    known_.focusOut();
    report(field, "hello");
    EXPECT_TRUE(known_.focusIn(field, true));
    known_.focusOut();
    report(field, "");
    EXPECT_FALSE(known_.focusIn(field, true));
    EXPECT_EQ(known_.textBeforeCursor(), "");
}

}  // namespace
}  // namespace parlivox::fcitx5
