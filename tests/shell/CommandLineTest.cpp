// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::shell {
namespace {

struct ParseCase {
    std::vector<std::string> arguments;
    bool echoLog;
    /// --setup, --undo, --yes
    std::array<bool, 3> setup;
    std::optional<int> exitStatus;
    /// The message's first line.
    std::string firstLine;
};

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, WhatItAsksFor) {
    const auto line = CommandLine::parse(GetParam().arguments);
    EXPECT_EQ(line.echoLog, GetParam().echoLog);
    EXPECT_EQ((std::array<bool, 3>{line.setup, line.undo, line.assumeYes}), GetParam().setup);
    EXPECT_EQ(line.exitStatus, GetParam().exitStatus);
    EXPECT_EQ(line.message.substr(0, line.message.find('\n')), GetParam().firstLine);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineParseTest,
    ::testing::Values(
        ParseCase{{}, false, {}, std::nullopt, ""}, ParseCase{{"--log"}, true, {}, std::nullopt, ""},
        ParseCase{{"-h"}, false, {}, 0, "Usage: parlivox [OPTION]..."},
        ParseCase{{"--help"}, false, {}, 0, "Usage: parlivox [OPTION]..."},
        ParseCase{{"-v"}, false, {}, 0, "parlivox " PARLIVOX_VERSION},
        ParseCase{{"--log", "--version"}, true, {}, 0, "parlivox " PARLIVOX_VERSION},
        ParseCase{{"--log", "-x"}, true, {}, 2, "parlivox: unknown option \"-x\""},
        ParseCase{{"-"}, false, {}, 2, "parlivox: unknown option \"-\""},
        ParseCase{{"--setup"}, false, {true, false, false}, std::nullopt, ""},
        ParseCase{{"--yes", "--setup", "--undo"}, false, {true, true, true}, std::nullopt, ""},
        ParseCase{{"--undo"}, false, {false, true, false}, 2, "parlivox: \"--undo\" works only with --setup"},
        ParseCase{{"--yes", "--log"}, true, {false, false, true}, 2, "parlivox: \"--yes\" works only with --setup"}));

TEST(CommandLineTest, TheVersionNamesTheLicence) {
    const auto message = CommandLine::parse({"--version"}).message;
    EXPECT_EQ(message.rfind("parlivox " PARLIVOX_VERSION "\nCopyright (C) ", 0), 0u) << message;
    EXPECT_NE(message.find("License GPLv3+: GNU GPL version 3 or later"), std::string::npos) << message;
}

TEST(CommandLineTest, SettingsOpensTheSettingsWindowAtLaunch) {
    EXPECT_TRUE(CommandLine::parse({"--settings"}).showSettings);
    EXPECT_FALSE(CommandLine::parse({"--settings"}).exitStatus);
    EXPECT_TRUE(CommandLine::parse({"--log", "--settings"}).showSettings);
    EXPECT_FALSE(CommandLine::parse({"--log"}).showSettings);
}

TEST(CommandLineTest, TheHelpListsEveryOptionAligned) {
    EXPECT_EQ(CommandLine::usage(),
              "Usage: parlivox [OPTION]...\n"
              "Fixes text typed in the wrong keyboard layout: tap Shift twice to convert the last word,\n"
              "the selection or the copied text between English and Russian, Ukrainian or Belarusian.\n"
              "\n"
              "  --log          print the diagnostic log on standard output\n"
              "  --settings     open the settings window at launch\n"
              "  --setup        set fcitx5 up as this desktop's input method and exit\n"
              "  --undo         with --setup: put back what it changed\n"
              "  --yes          with --setup: change files without asking\n"
              "  -h, --help     show this help and exit\n"
              "  -v, --version  show the version and exit\n");
}

TEST(CommandLineTest, EveryTextGoesThroughTheTranslation) {
    std::vector<std::string> contexts;
    const platform::Translate shouting = [&](const char* context, const char* text) {
        contexts.emplace_back(context);
        std::string loud = text;
        for (auto& c : loud) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return loud;
    };

    const auto line = CommandLine::parse({"--bogus"}, shouting);

    EXPECT_EQ(line.message,
              "parlivox: UNKNOWN OPTION \"--bogus\"\n"
              "USAGE: PARLIVOX [OPTION]...\n"
              "FIXES TEXT TYPED IN THE WRONG KEYBOARD LAYOUT: TAP SHIFT TWICE TO CONVERT THE LAST WORD,\n"
              "THE SELECTION OR THE COPIED TEXT BETWEEN ENGLISH AND RUSSIAN, UKRAINIAN OR BELARUSIAN.\n"
              "\n"
              "  --log          PRINT THE DIAGNOSTIC LOG ON STANDARD OUTPUT\n"
              "  --settings     OPEN THE SETTINGS WINDOW AT LAUNCH\n"
              "  --setup        SET FCITX5 UP AS THIS DESKTOP'S INPUT METHOD AND EXIT\n"
              "  --undo         WITH --SETUP: PUT BACK WHAT IT CHANGED\n"
              "  --yes          WITH --SETUP: CHANGE FILES WITHOUT ASKING\n"
              "  -h, --help     SHOW THIS HELP AND EXIT\n"
              "  -v, --version  SHOW THE VERSION AND EXIT\n");
    EXPECT_EQ(contexts, std::vector<std::string>(contexts.size(), "CommandLine"));
}

}  // namespace
}  // namespace parlivox::shell
