// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/SetupMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace parlivox::shell {
namespace {

TEST(SetupMessageTest, ArgumentsGoInTheirPlacesAndMessagesAmongThemAreTranslatedToo) {
    std::vector<std::string> contexts;
    const platform::Translate bracketed = [&](const char* context, const char* text) {
        contexts.emplace_back(context);
        return "<" + std::string(text) + ">";
    };
    const SetupMessage message{"%2 then %1, %3", {SetupMessage{"inner %1", {std::string("~/a%1")}}, std::string("%2")}};

    EXPECT_EQ(message.shown(bracketed), "<%2 then <inner ~/a%1>, %3>");
    EXPECT_EQ(message.shown(), "%2 then inner ~/a%1, %3");
    EXPECT_EQ(contexts, (std::vector<std::string>{"DesktopSetup", "DesktopSetup"}));
}

TEST(SetupMessageTest, MessagesAreEqualByTextAndArguments) {
    const std::string text = "done: %1";
    EXPECT_EQ((SetupMessage{"done: %1", {std::string("x")}}), (SetupMessage{text.c_str(), {std::string("x")}}));
    EXPECT_NE((SetupMessage{"done: %1", {std::string("x")}}), (SetupMessage{"done: %1", {std::string("y")}}));
    EXPECT_NE(SetupMessage("done"), SetupMessage(std::string("done")));
}

}  // namespace
}  // namespace parlivox::shell
