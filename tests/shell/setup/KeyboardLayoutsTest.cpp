// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/KeyboardLayouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox::shell {
namespace {

using Layouts = std::vector<KeyboardLayout>;

struct SourceCase {
    const char* name;
    std::function<Layouts(std::string_view)> read;
    std::string text;
    Layouts layouts;
};

void PrintTo(const SourceCase& source, std::ostream* out) { *out << source.name; }

class KeyboardLayoutsSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(KeyboardLayoutsSourceTest, ReadsTheLayoutsADesktopKeeps) {
    EXPECT_EQ(GetParam().read(GetParam().text), GetParam().layouts);
}

const Layouts usRu{{"us", ""}, {"ru", ""}};

INSTANTIATE_TEST_SUITE_P(
    KeyboardLayouts, KeyboardLayoutsSourceTest,
    ::testing::Values(
        SourceCase{"Kxkbrc",
                   KeyboardLayouts::fromKxkbrc,
                   "[Layout]\nDisplayNames=,\nLayoutList=us,ru,ua\nUse=true\nVariantList=,,winkeys\n",
                   {{"us", ""}, {"ru", ""}, {"ua", "winkeys"}}},
        SourceCase{"KxkbrcNotInUse", KeyboardLayouts::fromKxkbrc, "[Layout]\nLayoutList=us,ru\nUse=false\n", {}},
        SourceCase{"KxkbrcWithoutLayouts", KeyboardLayouts::fromKxkbrc, "[Layout]\nUse=true\n", {}},
        SourceCase{"ListsWithoutVariants",
                   [](std::string_view layouts) { return KeyboardLayouts::fromLists(layouts, ""); },
                   "de",
                   {{"de", ""}}},
        SourceCase{"KeyboardDefaultsQuoted", KeyboardLayouts::fromKeyboardDefaults,
                   "# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"us,ru\"\nXKBVARIANT=\",\"\n", usRu},
        SourceCase{"KeyboardDefaultsBare",
                   KeyboardLayouts::fromKeyboardDefaults,
                   "XKBLAYOUT=by\nXKBVARIANT=latin\n",
                   {{"by", "latin"}}},
        SourceCase{"SwayBlock",
                   KeyboardLayouts::fromSwayConfig,
                   "# xkb_layout de\ninput type:keyboard {\n    xkb_layout us,ua\n    xkb_variant ,winkeys\n}\n",
                   {{"us", ""}, {"ua", "winkeys"}}},
        SourceCase{"SwayOneLineQuoted", KeyboardLayouts::fromSwayConfig, "input * xkb_layout \"us,ru\"\n", usRu},
        SourceCase{"Hyprland",
                   KeyboardLayouts::fromHyprlandConfig,
                   "input {\n    kb_layout = us,ru\n    kb_variant = ,phonetic\n}\n",
                   {{"us", ""}, {"ru", "phonetic"}}},
        SourceCase{"RepeatsGoOnce", [](std::string_view layouts) { return KeyboardLayouts::fromLists(layouts, ",,"); },
                   "us,ru,us", usRu},
        SourceCase{"NamesNoXkbWouldTakeAreLeftOut",
                   KeyboardLayouts::fromKxkbrc,
                   "[Layout]\nLayoutList=us,$(touch x),ru;rm,ru, de \nVariantList=,,,`id`,\n",
                   {{"us", ""}, {"de", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardLayoutsTest, GnomesInputSourcesGiveTheirXkbLayouts) {
    EXPECT_EQ(KeyboardLayouts::fromGnomeSources({{"xkb", "us"}, {"ibus", "mozc-jp"}, {"xkb", "ru+phonetic"}}),
              (Layouts{{"us", ""}, {"ru", "phonetic"}}));
    EXPECT_EQ(KeyboardLayouts::fromGnomeSources({}), Layouts{});
    EXPECT_EQ(KeyboardLayouts::fromGnomeSources({{"xkb", "us"}, {"xkb", "ru;rm"}}), (Layouts{{"us", ""}}));
}

struct PairCase {
    Layouts layouts;
    const char* language;
    bool pairs;
    Layouts paired;
};

TEST(KeyboardLayoutsTest, ACyrillicLayoutAndAnotherAreWhatConvertingNeeds) {
    for (const auto& [layouts, language, pairs, paired] : std::vector<PairCase>{
             {usRu, "en", true, usRu},
             {{{"de", ""}, {"ua", "winkeys"}}, "uk", true, {{"de", ""}, {"ua", "winkeys"}}},
             {{{"us", ""}}, "ru", false, usRu},
             {{{"us", ""}}, "uk", false, {{"us", ""}, {"ua", ""}}},
             {{{"gb", ""}}, "be", false, {{"gb", ""}, {"by", ""}}},
             {{{"ru", ""}}, "ru", false, {{"us", ""}, {"ru", ""}}},
             {{}, "", false, usRu},
         }) {
        EXPECT_EQ(KeyboardLayouts::pairCyrillic(layouts), pairs) << language;
        EXPECT_EQ(KeyboardLayouts::pairedWithCyrillic(layouts, language), paired) << language;
    }
}

TEST(KeyboardLayoutsTest, FcitxNamesItsKeyboardInputMethodsByLayoutAndVariant) {
    EXPECT_EQ((KeyboardLayout{"us", ""}).fcitxName(), "keyboard-us");
    EXPECT_EQ((KeyboardLayout{"ru", "phonetic"}).fcitxName(), "keyboard-ru-phonetic");
}

}  // namespace
}  // namespace parlivox::shell
