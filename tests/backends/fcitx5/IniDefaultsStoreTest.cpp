// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/IniDefaultsStore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace parlivox::fcitx5 {
namespace {

TEST(IniDefaultsStoreTest, ReadsTheBooleansAndTextsOfTheGeneralGroup) {
    using Text = std::string;
    struct Case {
        const char* text;
        std::map<std::string, platform::DefaultsValue> values;
    };
    for (const auto& [text, values] : std::vector<Case>{
             {"[General]\nplaySoundOnSwitch=false\nshowWelcomeOnLaunch=true\n",
              {{"playSoundOnSwitch", false}, {"showWelcomeOnLaunch", true}}},
             {"playSoundOnSwitch=false\r\n", {{"playSoundOnSwitch", false}}},
             {"[General]\n  playSoundOnSwitch = true  \n", {{"playSoundOnSwitch", true}}},
             // Only "true" and "false" are booleans; other groups are not the program's keys.
             {"[General]\nplaySoundOnSwitch=1\nshowWelcomeOnLaunch=False\nconversionKey=pause\n",
              {{"playSoundOnSwitch", Text("1")},
               {"showWelcomeOnLaunch", Text("False")},
               {"conversionKey", Text("pause")}}},
             {"[Other]\nplaySoundOnSwitch=false\n[General]\nshowWelcomeOnLaunch=false\n",
              {{"showWelcomeOnLaunch", false}}},
             {"; comment\n# comment\n[General]\nbroken line\n", {}},
             {"", {}},
         }) {
        EXPECT_EQ(IniDefaultsStore::parse(text), values) << text;
    }
}

TEST(IniDefaultsStoreTest, ReloadsTheFileAndReadsAMissingOneAsEmpty) {
    const auto file = std::filesystem::temp_directory_path() / ("parlivox-ini-" + std::to_string(getpid()));
    std::filesystem::remove(file);
    IniDefaultsStore store(file);
    EXPECT_EQ(store.object("playSoundOnSwitch"), std::nullopt);
    std::ofstream(file) << "[General]\nplaySoundOnSwitch=false\n";
    store.reload();
    EXPECT_EQ(store.object("playSoundOnSwitch"), platform::DefaultsValue(false));
    std::filesystem::remove(file);
    store.reload();
    EXPECT_EQ(store.object("playSoundOnSwitch"), std::nullopt);
}

}  // namespace
}  // namespace parlivox::fcitx5
