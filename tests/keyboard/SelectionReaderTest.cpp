// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/SelectionReader.h"

#include "backends/sim/SimAccessibility.h"
#include "backends/sim/SimWorkspace.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace parlivox {
namespace {

using Lines = std::vector<std::string>;
using Target = sim::SimAccessibility::Target;
namespace attr = platform::AXAttribute;

platform::AttributeResult answer(std::int32_t error, std::optional<platform::AccessibilityValue> value) {
    return {error, std::move(value)};
}

/// "error -25212, no value", "error 0, text \"0..5\"", "error 0, range 4/0".
std::string describe(const platform::AttributeResult& result) {
    std::string text = "error " + std::to_string(result.error) + ", ";
    if (!result.value) return text + "no value";
    struct Describe {
        std::string operator()(const std::string& value) const { return "text \"" + value + "\""; }
        std::string operator()(const platform::AccessibilityElementRef&) const { return "element"; }
        std::string operator()(const platform::TextRange& range) const {
            return "range " + std::to_string(range.location) + "/" + std::to_string(range.length);
        }
        std::string operator()(const platform::OtherValue& other) const {
            return "other " + std::to_string(other.number);
        }
    };
    return text + std::visit(Describe{}, *result.value);
}

class SelectionReaderTest : public ::testing::Test {
protected:
    SelectionReaderTest() {
        platform::Services installed;
        installed.workspace = &workspace;
        installed.accessibility = &accessibility;
        scoped.emplace(installed);
    }

    /// Leaves the system-wide element unable to help, so the application's own methods decide.
    void failSystemWide() { accessibility.failAttribute(Target::systemWide, attr::focusedUIElement, -25212); }

    sim::SimWorkspace workspace;
    sim::SimAccessibility accessibility{[this](std::int32_t pid) { return workspace.application(pid); },
                                        [this] { return workspace.frontmost(); }};
    std::optional<platform::ScopedServices> scoped;
    sim::SimApplication& editor = workspace.launch("Editor");
    test::LogCapture log;
};

TEST_F(SelectionReaderTest, NoFrontmostApplicationLogsOneLine) {
    workspace.terminate(editor);

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    EXPECT_EQ(log.take(), Lines{"Selection: no frontmost app"});
    EXPECT_TRUE(accessibility.requests().empty());
}

TEST_F(SelectionReaderTest, SelectedTextAttributeWins) {
    editor.setText("hello world");
    editor.select(6, 5);

    EXPECT_EQ(SelectionReader::getSelectedText(), "world");
    EXPECT_EQ(log.take(), (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField",
                                 "Selection: got text via kAXSelectedTextAttribute"}));
    EXPECT_EQ(accessibility.requestCount(Target::applicationField, attr::selectedTextRange), 0u);
}

TEST_F(SelectionReaderTest, ApplicationWithoutNameIsUnknown) {
    editor.setLocalizedName(std::nullopt);
    editor.setText("hello");
    editor.select(0, 5);

    EXPECT_EQ(SelectionReader::getSelectedText(), "hello");
    EXPECT_EQ(log.take().front(), "Selection: checking app 'unknown'");
}

TEST_F(SelectionReaderTest, InaccessibleApplicationStopsAtFocusedElement) {
    editor.setText("hello");
    editor.select(0, 5);
    editor.setAccessible(false);

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    EXPECT_EQ(log.take(),
              (Lines{"Selection: checking app 'Editor'", "Selection: failed to get focused element (-25204)"}));
    // Neither the range method nor the system-wide element is asked.
    EXPECT_EQ(accessibility.requestCount(Target::applicationField, attr::selectedTextRange), 0u);
    EXPECT_EQ(accessibility.requestCount(Target::systemWide, attr::focusedUIElement), 0u);
}

struct FocusedFailure {
    const char* name;
    platform::AttributeResult result;
    const char* line;
};

void PrintTo(const FocusedFailure& failure, std::ostream* out) { *out << describe(failure.result); }

class FocusedElementFailureTest : public SelectionReaderTest, public ::testing::WithParamInterface<FocusedFailure> {};

TEST_P(FocusedElementFailureTest, LogsTheCodeAndGivesUp) {
    editor.setText("hello");
    editor.select(0, 5);
    accessibility.overrideAttribute(Target::application, attr::focusedUIElement, GetParam().result);

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    EXPECT_EQ(log.take(), (Lines{"Selection: checking app 'Editor'", GetParam().line}));
    EXPECT_EQ(accessibility.requestCount(Target::systemWide, attr::focusedUIElement), 0u);
}

INSTANTIATE_TEST_SUITE_P(SelectionReader, FocusedElementFailureTest,
                         ::testing::Values(FocusedFailure{"NoValueError", answer(-25212, std::nullopt),
                                                          "Selection: failed to get focused element (-25212)"},
                                           FocusedFailure{"SuccessWithoutValue", answer(0, std::nullopt),
                                                          "Selection: failed to get focused element (0)"},
                                           FocusedFailure{"NotAnElement", answer(0, std::string("AXTextField")),
                                                          "Selection: failed to get focused element (0)"},
                                           FocusedFailure{"ErrorWithAValue", answer(-25200, platform::OtherValue{1}),
                                                          "Selection: failed to get focused element (-25200)"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionReaderTest, UntrustedProcessCannotReadTheFocusedElement) {
    accessibility.setTrusted(false);

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    EXPECT_EQ(log.take().back(), "Selection: failed to get focused element (-25211)");
}

TEST_F(SelectionReaderTest, CaretWithoutSelectionFailsEveryMethod) {
    editor.setText("hello world");
    editor.setCaret(5);

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    // The range messages appear twice: for the application's field and for the system-wide one.
    EXPECT_EQ(log.take(),
              (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField",
                     "Selection: range length is 0", "Selection: range length is 0", "Selection: all methods failed"}));
}

TEST_F(SelectionReaderTest, RoleIsLoggedOnlyWhenItIsAText) {
    editor.setText("hello");
    editor.select(0, 5);
    accessibility.overrideAttribute(Target::applicationField, attr::role, answer(0, platform::OtherValue{7}));
    EXPECT_EQ(SelectionReader::getSelectedText(), "hello");
    EXPECT_EQ(log.take(),
              (Lines{"Selection: checking app 'Editor'", "Selection: got text via kAXSelectedTextAttribute"}));

    accessibility.failAttribute(Target::applicationField, attr::role, -25205);
    EXPECT_EQ(SelectionReader::getSelectedText(), "hello");
    EXPECT_EQ(log.take(),
              (Lines{"Selection: checking app 'Editor'", "Selection: got text via kAXSelectedTextAttribute"}));
}

struct RangeCut {
    const char* name;
    std::int64_t location;
    std::int64_t length;
    std::optional<std::string> expected;  // none: the cut is empty and the reader moves on
};

void PrintTo(const RangeCut& cut, std::ostream* out) {
    *out << "range " << cut.location << "/" << cut.length << " -> "
         << (cut.expected ? "\"" + *cut.expected + "\"" : "nothing");
}

class RangeCutTest : public SelectionReaderTest, public ::testing::WithParamInterface<RangeCut> {};

TEST_P(RangeCutTest, CutsCharactersOfTheValue) {
    const auto& cut = GetParam();
    editor.setText("abcdefghij");
    // The field reports no selected text, only a range, as some controls do.
    accessibility.failAttribute(Target::applicationField, attr::selectedText, -25205);
    accessibility.answerRange(Target::applicationField, {cut.location, cut.length});
    failSystemWide();

    const auto rangeLine =
        "Selection: range location=" + std::to_string(cut.location) + ", length=" + std::to_string(cut.length);
    EXPECT_EQ(SelectionReader::getSelectedText(), cut.expected);
    if (cut.expected) {
        EXPECT_EQ(log.take(), (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField",
                                     rangeLine, "Selection: got text via range method"}));
    } else {
        EXPECT_EQ(log.take(),
                  (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField", rangeLine,
                         "Selection: system-wide focused element failed (-25212)", "Selection: all methods failed"}));
    }
}

INSTANTIATE_TEST_SUITE_P(SelectionReader, RangeCutTest,
                         ::testing::Values(RangeCut{"ThirdToFifth", 2, 3, "cde"},
                                           RangeCut{"Whole", 0, 10, "abcdefghij"}, RangeCut{"CutAtTheEnd", 8, 5, "ij"},
                                           RangeCut{"LastOne", 9, 1, "j"}, RangeCut{"AtTheEnd", 10, 1, std::nullopt},
                                           RangeCut{"PastTheEnd", 12, 3, std::nullopt},
                                           RangeCut{"FarPastTheEnd", INT64_MAX, INT64_MAX, std::nullopt},
                                           RangeCut{"NegativeLength", 3, -2, std::nullopt},
                                           RangeCut{"NegativeLocation", -2, 3, "abc"},
                                           RangeCut{"HugeNegativeLocation", INT64_MIN, INT64_MAX, "abcdefghij"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionReaderTest, CombiningMarkCountsAsOneCharacter) {
    // "café" with a decomposed é: five scalars, four characters.
    editor.setText("cafe\u0301 au lait");
    accessibility.failAttribute(Target::applicationField, attr::selectedText, -25205);

    accessibility.answerRange(Target::applicationField, {2, 2});
    EXPECT_EQ(SelectionReader::getSelectedText(), "fe\u0301");

    // The field's own range, counted in characters by the application.
    accessibility.clearOverrides();
    accessibility.failAttribute(Target::applicationField, attr::selectedText, -25205);
    editor.select(5, 2);
    EXPECT_EQ(SelectionReader::getSelectedText(), "au");
    EXPECT_EQ(log.take().back(), "Selection: got text via range method");
}

struct RangeFailure {
    const char* name;
    const char* attribute;
    platform::AttributeResult result;
    Lines lines;  // between the role line and the system-wide failure
};

void PrintTo(const RangeFailure& failure, std::ostream* out) {
    *out << failure.attribute << ": " << describe(failure.result);
}

class RangeFailureTest : public SelectionReaderTest, public ::testing::WithParamInterface<RangeFailure> {};

TEST_P(RangeFailureTest, FallsThroughToSystemWide) {
    editor.setText("hello world");
    editor.select(0, 5);
    accessibility.failAttribute(Target::applicationField, attr::selectedText, -25205);
    accessibility.overrideAttribute(Target::applicationField, GetParam().attribute, GetParam().result);
    failSystemWide();

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    Lines expected{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField"};
    expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
    expected.push_back("Selection: system-wide focused element failed (-25212)");
    expected.push_back("Selection: all methods failed");
    EXPECT_EQ(log.take(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    SelectionReader, RangeFailureTest,
    ::testing::Values(
        RangeFailure{
            "RangeError", attr::selectedTextRange, answer(-25205, std::nullopt), {"Selection: no text range (-25205)"}},
        RangeFailure{
            "RangeWithoutValue", attr::selectedTextRange, answer(0, std::nullopt), {"Selection: no text range (0)"}},
        RangeFailure{"RangeNotARange",
                     attr::selectedTextRange,
                     answer(0, std::string("0..5")),
                     {"Selection: failed to extract range"}},
        RangeFailure{"ZeroLength",
                     attr::selectedTextRange,
                     answer(0, platform::TextRange{4, 0}),
                     {"Selection: range length is 0"}},
        RangeFailure{"ValueError",
                     attr::value,
                     answer(-25212, std::nullopt),
                     {"Selection: range location=0, length=5", "Selection: couldn't get full text value"}},
        RangeFailure{"ValueNotAText",
                     attr::value,
                     answer(0, platform::OtherValue{42}),
                     {"Selection: range location=0, length=5", "Selection: couldn't get full text value"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionReaderTest, SystemWideSelectedText) {
    editor.setText("hello world");
    editor.select(6, 5);
    // The application's field hides its selection; the system-wide element's field does not.
    accessibility.overrideAttribute(Target::applicationField, attr::selectedText, answer(0, std::string()));
    accessibility.answerRange(Target::applicationField, {6, 0});

    EXPECT_EQ(SelectionReader::getSelectedText(), "world");
    EXPECT_EQ(log.take(), (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField",
                                 "Selection: range length is 0", "Selection: got text via system-wide"}));
    EXPECT_EQ(accessibility.requestCount(Target::systemWideField, attr::selectedTextRange), 0u);
}

TEST_F(SelectionReaderTest, SystemWideFallsBackToItsRange) {
    editor.setText("hello world");
    editor.select(6, 5);
    accessibility.failAttribute(Target::applicationField, attr::selectedText, -25205);
    accessibility.failAttribute(Target::applicationField, attr::selectedTextRange, -25205);
    accessibility.failAttribute(Target::systemWideField, attr::selectedText, -25205);

    EXPECT_EQ(SelectionReader::getSelectedText(), "world");
    EXPECT_EQ(log.take(), (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField",
                                 "Selection: no text range (-25205)", "Selection: range location=6, length=5",
                                 "Selection: got text via system-wide"}));
}

TEST_F(SelectionReaderTest, SystemWideFocusedElementOfTheWrongKind) {
    editor.setText("hello");
    accessibility.overrideAttribute(Target::systemWide, attr::focusedUIElement, answer(0, std::string("field")));

    EXPECT_EQ(SelectionReader::getSelectedText(), std::nullopt);
    EXPECT_EQ(log.take(), (Lines{"Selection: checking app 'Editor'", "Selection: focused element role: AXTextField",
                                 "Selection: range length is 0", "Selection: system-wide focused element failed (0)",
                                 "Selection: all methods failed"}));
}

TEST_F(SelectionReaderTest, ReadsTheFrontmostApplication) {
    editor.setText("first");
    editor.select(0, 5);
    auto& other = workspace.launch("Terminal");
    other.setText("second");
    other.select(0, 6);
    workspace.activate(other);

    EXPECT_EQ(SelectionReader::getSelectedText(), "second");
    EXPECT_EQ(log.take().front(), "Selection: checking app 'Terminal'");
}

}  // namespace
}  // namespace parlivox
