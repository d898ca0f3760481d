// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/ScenarioRunner.h"

#include "settings/AppSettings.h"
#include "tools/sim/Script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace parlivox::simtool {
namespace {

/// The automatic mode end to end on the simulated desktop, driven as the scenario runner's users
/// drive it: the texts of the fields each `show` saw, in order.
class AutomaticModeScenario : public testing::Test {
protected:
    // The whole script is parsed before its first command runs. Each command then goes to the same
    // runner, so windows, layout and settings carry over from line to line, and the field is read
    // only after its `show` has run, when a desktop is sure to be open.
    std::vector<std::string> fields(const std::string& script) {
        std::vector<std::string> shown;
        for (const auto& command : parseScript(script)) {
            runner_.step(command);
            if (command.name == "show") shown.push_back(runner_.desktop()->workspace().frontmost()->text());
        }
        return shown;
    }
    // The process's settings outlive the runner's desktop.
    void TearDown() override {
        // Without a desktop no script line has reached the settings. Otherwise the mode must go
        // off again, since another test in the same process expects to find it off.
        if (runner_.desktop()) AppSettings::shared().setAutoConvert(false);
    }
    std::string log() const { return out_.str(); }
    // Usable only after a script has started the desktop, because the list is reached through the
    // monitor.
    std::filesystem::path listFile() const { return runner_.monitor()->automaticMode().neverConvertList().path(); }

    // Declared before the runner, which takes it by reference and so must be destroyed first.
    std::ostringstream out_;
    ScenarioRunner runner_{out_};
};

// Each window begins differently: Russian keys on the English layout, English keys on the Russian
// one, and a right English word before Russian. In the last, "d" is judged together with "ujhjlt",
// the keys of "городе", and the layout stays Russian afterwards.
TEST_F(AutomaticModeScenario, SentencesTypedFromAWrongStartEndAsMeant) {
    const auto shown = fields(
        "layouts us ru\n"
        "auto on\n"
        "keys ru \"Я живу в городе и не могу найти файл. \"\nshow\n"
        "app Second\nswitch-layout ru\nkeys us \"hello \"\n"
        "keys us \"this is a good idea. \"\nshow\n"
        "app Third\nswitch-layout us\nkeys us \"test \"\n"
        "keys ru \"в городе \"\nshow\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"Я живу в городе и не могу найти файл. ", "hello this is a good idea. ",
                                               "test в городе "}));
    EXPECT_NE(log().find("Auto: \"d ujhjlt\" is likelier in the other layout"), std::string::npos) << log();
    EXPECT_EQ(runner_.desktop()->inputSources().currentIdentifier(), "ru");
}

// One sound at the end means one conversion: the first word was fixed, and the words after it, in
// both languages, came out right by themselves.
TEST_F(AutomaticModeScenario, AConversionSwitchesTheLayoutSoTheKeysTypedAfterItComeOutRight) {
    const auto shown = fields(
        "layouts us ru\nauto on\n"
        "keys ru \"привет как дела\"\nshow\n"
        "switch-layout next\nkeys us \" and you\"\nshow\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"привет как дела", "привет как дела and you"}));
    EXPECT_EQ(runner_.desktop()->sounds().played().size(), 1u);
}

// Must read the setting before the script runs. The second "ghbdtn " is added to the same field,
// after the mode was turned on and off again.
TEST_F(AutomaticModeScenario, OffByDefaultAndWhenTurnedOff) {
    EXPECT_FALSE(AppSettings::shared().autoConvert());
    EXPECT_EQ(fields("layouts us ru\nkeys ru \"привет \"\nshow\nauto on\nauto off\nkeys ru \"привет \"\nshow\n"),
              (std::vector<std::string>{"ghbdtn ", "ghbdtn ghbdtn "}));
    EXPECT_EQ(log().find("Auto:"), std::string::npos) << log();
}

// With two layouts, going to `ru` and then to the next one ends on `us` by the user's own choice.
// After that "lf" and "cfq" stay, though they are the keys of "да" and "сай".
TEST_F(AutomaticModeScenario, CodeAndWhatTheUserSwitchedToAreLeftAsTyped) {
    const auto shown = fields(
        "layouts us ru\nauto on\n"
        "keys us \"sudo apt-get install --reinstall /etc/fstab user@example.com snake_case CSS x2 \"\nshow\n"
        "app Other\nswitch-layout ru\nswitch-layout next\nkeys ru \"да \"\nshow\n"
        "app Third\nswitch-layout ru\nswitch-layout next\nkeys ru \"сай \"\nshow\n");
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  "sudo apt-get install --reinstall /etc/fstab user@example.com snake_case CSS x2 ", "lf ", "cfq "}));
}

TEST_F(AutomaticModeScenario, ASentenceBegunInTheLayoutTheUserHadJustSwitchedToIsFixedWhereItIsClear) {
    // The first word after the switch is converted only because its other reading is
    // overwhelming; the short one with it goes with the next word.
    const auto shown = fields(
        "layouts us ru\nauto on\n"
        "app First\nswitch-layout ru\nswitch-layout us\nkeys ru \"Спор - взаимный обмен. \"\nshow\n"
        "app Second\nswitch-layout ru\nkeys us \"I think so. \"\nshow\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"Спор - взаимный обмен. ", "I think so. "}));
    EXPECT_NE(log().find("Auto: \"Cgjh\" is likelier in the other layout"), std::string::npos) << log();
}

// The window is opened as a terminal, where keys that are converted in other windows stay as
// typed.
TEST_F(AutomaticModeScenario, ATerminalIsLeftAlone) {
    EXPECT_EQ(fields("layouts us ru\nauto on\napp Konsole terminal\nkeys ru \"привет \"\nshow\n"),
              std::vector<std::string>{"ghbdtn "});
}

// The undo puts the word on the list as it was typed, "ghbdtn", not as it was meant. The same keys
// later in the field then stay, and the list's file holds that one line.
TEST_F(AutomaticModeScenario, ADoubleShiftRightAfterItUndoesItAndTheWordIsNeverConvertedAgain) {
    const auto shown = fields(
        "layouts us ru\nauto on\n"
        "keys ru \"привет \"\nshow\n"
        "double-shift\nshow\n"
        "keys us \"ok \"\nkeys ru \"привет \"\nshow\n");
    EXPECT_EQ(shown, (std::vector<std::string>{"привет ", "ghbdtn ", "ghbdtn ok ghbdtn "}));
    std::ifstream list(listFile());
    std::stringstream content;
    content << list.rdbuf();
    EXPECT_EQ(content.str(), "ghbdtn\n");
    EXPECT_NE(log().find("Auto: keeping \"ghbdtn\" (on the never-convert list)"), std::string::npos) << log();
}

// Another word has been typed since "привет" was converted, so the double shift turns only "мир"
// back into its keys and adds nothing to the list.
TEST_F(AutomaticModeScenario, ADoubleShiftLaterIsAnOrdinaryOne) {
    const auto shown = fields(
        "layouts us ru\nauto on\n"
        "keys ru \"привет \"\nkeys ru \"мир \"\ndouble-shift\nshow\n"
        "keys ru \"привет \"\nshow\n");
    // Not on the list: converted as before.
    EXPECT_EQ(shown, (std::vector<std::string>{"привет vbh ", "привет vbh привет "}));
}

// The space is sent by itself to start the conversion, and a hundredth of a second later "мир"
// follows. It must neither land inside the replaced word nor stay as "vbh".
TEST_F(AutomaticModeScenario, KeysTypedDuringTheConversionFollowIt) {
    // The next word's first keys come while the word is still being replaced.
    const auto shown =
        fields("layouts us ru\nauto on\nkeys ru \"привет\"\nkeys ru \" \"\nwait 0.01\nkeys ru \"мир \"\nshow\n");
    EXPECT_EQ(shown, std::vector<std::string>{"привет мир "});
}

}  // namespace
}  // namespace parlivox::simtool
