// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"
#include "text/Character.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// The program on a nested X server whose keyboard is a real input device: the keys a person
/// types there are held back by the program's grab, which XTest keys never are.
class RealKeyboard : public ::testing::TestWithParam<int>, protected test::ProgramOnDesktop {
protected:
    RealKeyboard() : ProgramOnDesktop({.realKeyboard = true}), keyboard(session.keyboardDisplay()) {}

    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    xsession::XUser keyboard;
};

TEST_P(RealKeyboard, KeysTypedOnDuringAConversionFollowTheConvertedWord) {
    const auto offset = std::chrono::milliseconds(GetParam());
    keyboard.type("yteljdktndjhbntkmysq", 5ms);
    ASSERT_TRUE(waitForLog("-> \"yteljdktndjhbntkmysq\"")) << output();
    keyboard.doubleShift();
    // Typing on as a person does: the keys were meant for the layout the double Shift chose.
    std::this_thread::sleep_for(offset);
    keyboard.type(" rfr ltkf", 8ms);
    EXPECT_TRUE(window.waitForText("неудовлетворительный как дела"))
        << "typed " << offset.count() << " ms after the second Shift: " << window.text().value_or("") << "\n"
        << output();
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheSecondShift, RealKeyboard, ::testing::Values(0, 10, 30, 60, 100, 200));

/// Keys pressed in the first milliseconds after the second Shift, and held as a person holds them:
/// the press reaches the field before the keyboard is held, the release comes while it is.
class RealKeyboardRightAfterTheShift : public RealKeyboard {};

TEST_P(RealKeyboardRightAfterTheShift, AKeyPressedBeforeTheHoldAndLetGoDuringItIsTypedAfterTheWord) {
    const auto offset = std::chrono::milliseconds(GetParam());
    for (int round = 0; round < 4; ++round) {
        window.command("text ");
        // A key that ends the word left by the round before, which the field no longer has.
        keyboard.tapKeyNamed("RTRN");
        keyboard.type("yteljdktndjhbntkmysq", 5ms);
        ASSERT_TRUE(window.waitForText("yteljdktndjhbntkmysq")) << window.text().value_or("");
        keyboard.doubleShift();
        std::this_thread::sleep_for(offset);
        keyboard.typeHeld(" rfr ltkf", 40ms, 70ms);
        ASSERT_TRUE(window.waitForText("неудовлетворительный как дела"))
            << "round " << round << ", typed " << offset.count()
            << " ms after the second Shift: " << window.text().value_or("") << "\n"
            << output().substr(output().size() > 5000 ? output().size() - 5000 : 0);
        ASSERT_TRUE(backToEnglish()) << output();
    }
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheSecondShift, RealKeyboardRightAfterTheShift,
                         ::testing::Values(0, 2, 5, 10));

/// Another program types while the user does (an on-screen keyboard, a remote desktop, xdotool):
/// every key of both is there, each in its order, and a word is never split and called converted.
/// Its keys before the erase leave the word as it was; amid the erase they stop it, amid the word
/// the rest still goes; either way the conversion is not complete.
TEST_F(RealKeyboardRightAfterTheShift, AnotherProgramTypingToo) {
    const std::string word = "yteljdktndjhbntkmysq", converted = "неудовлетворительный";
    const auto count = [&](std::initializer_list<const char*> lines) {
        const auto log = output();
        std::size_t found = 0;
        for (const char* line : lines)
            for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++found;
        return found;
    };
    const auto ends = [&] {
        return count({"conversion complete", "the conversion is not complete", "nothing converted"});
    };
    const auto notCompletes = [&] { return count({"the conversion is not complete"}); };
    int round = 0;
    for (const auto offset : {0ms, 10ms, 20ms, 40ms, 60ms, 80ms}) {
        window.command("text ");
        keyboard.tapKeyNamed("RTRN");
        keyboard.type(word, 5ms);
        ASSERT_TRUE(window.waitForText(word)) << window.text().value_or("");
        const auto endsBefore = ends();
        const auto notCompletesBefore = notCompletes();
        keyboard.doubleShift();
        std::thread other([&] {
            std::this_thread::sleep_for(offset);
            user.type("123", 15ms);
        });
        keyboard.typeHeld(" rfr ltkf", 40ms, 70ms);
        other.join();
        ASSERT_TRUE(xsession::waitUntil([&] { return ends() > endsBefore; }, 10s)) << output();
        // Settled: the keys typed again after the conversion are in.
        std::string field = window.text().value_or("");
        ASSERT_TRUE(xsession::waitUntil(
            [&] {
                const auto now = window.text().value_or("");
                const bool settled = now == field && (now.ends_with("дела") || now.ends_with("ltkf"));
                field = now;
                return settled;
            },
            10s, 200ms))
            << "round " << round << ": " << field << "\n"
            << output().substr(output().size() > 5000 ? output().size() - 5000 : 0);
        std::string digits, rest;
        for (const auto& character : text::characters(field)) {
            const char32_t scalar = character.firstScalar();
            (scalar >= U'0' && scalar <= U'9' ? digits : rest) += character.utf8();
        }
        const bool notComplete = notCompletes() > notCompletesBefore;
        if (!notComplete) {
            const auto letters = rest.substr(0, rest.find(' '));
            // Converted, or left as it was when the other program's keys came first: every key
            // there, and the word whole.
            EXPECT_EQ(digits, "123") << field;
            EXPECT_TRUE(rest == converted + " как дела" || rest == word + " rfr ltkf") << field;
            EXPECT_NE(field.find(letters), std::string::npos) << "split: " << field;
        } else {
            // Stopped in the erase, what is left of the word its start; or every letter typed, the
            // other program's among them. Without the server held through the erase, the one key
            // on its way as the stop came may be missing: one of the other program's that the
            // erase took, or the user's that the conversion was to type again after the word.
            EXPECT_TRUE(digits == "123" || digits == "12" || digits == "13" || digits == "23") << field;
            ASSERT_TRUE(rest.ends_with("rfr ltkf")) << field;
            auto left = rest.substr(0, rest.size() - std::string("rfr ltkf").size());
            if (left.ends_with(' ')) left.pop_back();
            EXPECT_TRUE(word.starts_with(left) || left == converted) << field;
        }
        ASSERT_TRUE(backToEnglish()) << output();
        ++round;
    }
}

/// A selection converted, read through the accessibility bus and pasted over, or copied and pasted
/// over: the keys typed on meanwhile come after it, in the layout it switched to.
class RealKeyboardAfterASelection : public ::testing::TestWithParam<std::tuple<xsession::Bus, int>>,
                                    protected test::ProgramOnDesktop {
protected:
    RealKeyboardAfterASelection()
        : ProgramOnDesktop({.realKeyboard = true, .bus = std::get<0>(GetParam())}),
          keyboard(session.keyboardDisplay()) {}

    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    xsession::XUser keyboard;
};

TEST_P(RealKeyboardAfterASelection, KeysTypedOnComeAfterItInItsLayout) {
    const auto offset = std::chrono::milliseconds(std::get<1>(GetParam()));
    window.command("text ok ghbdtn vbh");
    window.command("select 3 10");
    // Busy for a moment when the paste comes, as applications are: the keys come meanwhile.
    window.command("freeze-on-paste 300");
    keyboard.doubleShift();
    std::this_thread::sleep_for(offset);
    keyboard.typeHeld(" rfr ltkf", 40ms, 70ms);
    EXPECT_TRUE(window.waitForText("ok привет мир как дела"))
        << offset.count() << " ms: " << window.text().value_or("") << "\n"
        << output();
}

INSTANTIATE_TEST_SUITE_P(ReadOrCopied, RealKeyboardAfterASelection,
                         ::testing::Combine(::testing::Values(xsession::Bus::accessibility, xsession::Bus::none),
                                            ::testing::Values(30, 60, 100, 200)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == xsession::Bus::none ? "Copied" : "Read") +
                                    "At" + std::to_string(std::get<1>(info.param)) + "ms";
                         });

/// A key pressed right after the second Shift and held for a second: the server repeats it, and
/// the field gets as many of it as it does when no conversion runs. The outer server repeats
/// nothing, so that, as with a keyboard of the computer's own, the repeats are the inner server's.
class RealKeyboardHeldAcrossTheConversion : public ::testing::Test, protected test::ProgramOnDesktop {
protected:
    RealKeyboardHeldAcrossTheConversion()
        : ProgramOnDesktop({.realKeyboard = true}), keyboard(session.keyboardDisplay()) {}

    void SetUp() override {
        ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output();
        keyboard.setKeyRepeat(false);
    }

    void hold(std::string_view key, std::chrono::milliseconds duration) {
        const auto code = keyboard.keyNamed(key);
        keyboard.press(code);
        std::this_thread::sleep_for(duration);
        keyboard.release(code);
    }
    /// The field's length in characters once it has not changed for a moment.
    std::size_t settledLength() {
        std::string last = "-";
        EXPECT_TRUE(xsession::waitUntil(
            [&] {
                const auto now = window.text().value_or("");
                const bool settled = now == last;
                last = now;
                return settled;
            },
            10s, 200ms));
        return text::characterCount(last);
    }
    void startOver() {
        window.command("text ");
        keyboard.tapKeyNamed("RTRN");
        ASSERT_TRUE(backToEnglish()) << output();
    }

    xsession::XUser keyboard;
};

TEST_F(RealKeyboardHeldAcrossTheConversion, ALetterKeepsItsRepeats) {
    const std::string word = "yteljdktndjhbntkmysq";
    hold("AC09", 1000ms);  // l
    const auto repeatsAlone = settledLength();
    ASSERT_GT(repeatsAlone, 5u) << window.text().value_or("");
    for (const auto offset : {5ms, 30ms}) {
        startOver();
        keyboard.type(word, 5ms);
        ASSERT_TRUE(window.waitForText(word));
        keyboard.doubleShift();
        std::this_thread::sleep_for(offset);
        hold("AC09", 1000ms);
        const auto length = settledLength();
        const auto field = window.text().value_or("");
        EXPECT_TRUE(field.starts_with("неудовлетворительный")) << field;
        // The server's and the nested server's repeats race each other: one more or less is the
        // keyboard's, not the program's.
        EXPECT_NEAR(static_cast<double>(length - 20), static_cast<double>(repeatsAlone), 1.0)
            << offset.count() << " ms: " << field << "\n"
            << output().substr(output().size() > 4000 ? output().size() - 4000 : 0);
    }
}

TEST_F(RealKeyboardHeldAcrossTheConversion, BackspaceKeepsItsRepeats) {
    const std::string word = "yteljdktndjhbntkmysq";
    keyboard.type(word, 5ms);
    ASSERT_TRUE(window.waitForText(word));
    hold("BKSP", 800ms);
    const auto erasedAlone = 20 - settledLength();
    ASSERT_GT(erasedAlone, 2u) << window.text().value_or("");
    startOver();
    keyboard.type(word, 5ms);
    ASSERT_TRUE(window.waitForText(word));
    keyboard.doubleShift();
    // Once the keyboard is held: a Backspace before it would come before the conversion.
    std::this_thread::sleep_for(30ms);
    hold("BKSP", 800ms);
    const auto erased = 20 - settledLength();
    const auto field = window.text().value_or("");
    EXPECT_TRUE(std::string("неудовлетворительный").starts_with(field)) << field;
    EXPECT_NEAR(static_cast<double>(erased), static_cast<double>(erasedAlone), 1.0)
        << field << "\n"
        << output().substr(output().size() > 4000 ? output().size() - 4000 : 0);
}

}  // namespace
}  // namespace parlivox
