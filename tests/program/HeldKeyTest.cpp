// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// The Russian letters of the keys the tests type.
std::string toRussian(const std::string& latin) {
    static const std::map<char, std::string> letters{{'g', "п"}, {'h', "р"}, {'b', "и"},
                                                     {'d', "в"}, {'t', "е"}, {'n', "т"}};
    std::string russian;
    for (const char letter : latin) russian += letters.at(letter);
    return russian;
}

/// A key held long enough for the server to repeat it: each repeat reaches the field as a key
/// press of its own, which raw input never shows. The word a double Shift erases must be the one
/// the field holds, whatever the repeats made of it. On Xvfb the server repeats the keys of its
/// XTest keyboard; on the nested server the outer one repeats too, and its repeats come as
/// presses of the inner server's keyboard, racing the inner server's own.
class HeldKey : public ::testing::TestWithParam<bool>, protected test::ProgramOnDesktop {
protected:
    HeldKey()
        : ProgramOnDesktop({.realKeyboard = GetParam()}),
          keyboard(GetParam() ? std::make_unique<xsession::XUser>(session.keyboardDisplay()) : nullptr) {}

    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    xsession::XUser& typist() { return keyboard ? *keyboard : user; }

    void hold(std::string_view key, std::chrono::milliseconds duration) {
        auto& person = typist();
        const auto code = person.keyNamed(key);
        person.press(code);
        std::this_thread::sleep_for(duration);
        person.release(code);
    }

    /// The field's text once it ends with `tail` and has not changed for a moment.
    std::string settledText(const std::string& tail) {
        std::string last;
        EXPECT_TRUE(xsession::waitUntil(
            [&] {
                const auto now = window.text().value_or("");
                const bool settled = now == last && now.ends_with(tail);
                last = now;
                return settled;
            },
            10s, 50ms))
            << last;
        return last;
    }

    /// Converts the word at the field's end and checks that exactly it was replaced.
    void convertAndCheck(const std::string& before, const std::string& word, int round) {
        ASSERT_TRUE(before.ends_with(word)) << before;
        typist().doubleShift();
        const std::string expected = before.substr(0, before.size() - word.size()) + toRussian(word);
        ASSERT_TRUE(window.waitForText(expected))
            << "round " << round << ": the field held \"" << before << "\", now \"" << window.text().value_or("")
            << "\"\n"
            << output().substr(output().size() > 6000 ? output().size() - 6000 : 0);
        // A space ends the word, and the next round's word starts after it, in English again once
        // the program has heard of the switch.
        typist().type(" ");
        ASSERT_TRUE(window.waitForText(expected + " "));
        ASSERT_TRUE(backToEnglish()) << output();
    }

    std::unique_ptr<xsession::XUser> keyboard;
};

// Hold times spread over the server's repeat interval, so that some end right at a repeat.
constexpr std::chrono::milliseconds holdTimes[] = {703ms, 717ms, 731ms, 746ms, 788ms, 802ms, 829ms, 858ms};

TEST_P(HeldKey, ALetterHeldInsideTheWordIsErasedAsOftenAsTheFieldGotIt) {
    typist().type("ok ");
    int round = 0;
    for (const auto duration : holdTimes) {
        typist().type("gh");
        hold("AB05", duration);  // b
        typist().type("dtn");
        const std::string before = settledText("dtn");
        const std::string word = before.substr(before.rfind(' ') + 1);
        ASSERT_GT(word.size(), 6u) << "the server did not repeat the key: " << before;
        convertAndCheck(before, word, ++round);
        if (HasFatalFailure()) return;
    }
}

TEST_P(HeldKey, BackspaceHeldAtTheWordsEndErasesAsOftenAsTheFieldGotIt) {
    typist().type("ok ");
    int round = 0;
    for (const auto duration : holdTimes) {
        typist().type("ghbdtnnnnnnnnnnnnnnn");
        hold("BKSP", duration);
        const std::string before = settledText("n");
        const std::string word = before.substr(before.rfind(' ') + 1);
        ASSERT_LT(word.size(), 19u) << "the server did not repeat the key: " << before;
        convertAndCheck(before, word, ++round);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Keyboards, HeldKey, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NestedServersKeyboard" : "XvfbsKeyboard"; });

}  // namespace
}  // namespace parlivox
