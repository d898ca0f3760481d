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
        SourceCase{"GnomeSourcesTakeOnlyXkb",
                   KeyboardLayouts::fromGnomeSources,
                   "[('xkb', 'us'), ('ibus', 'mozc-jp'), ('xkb', 'ru+phonetic')]\n",
                   {{"us", ""}, {"ru", "phonetic"}}},
        SourceCase{"GnomeSourcesEmpty", KeyboardLayouts::fromGnomeSources, "@a(ss) []\n", {}},
        SourceCase{"XkbQuery", KeyboardLayouts::fromXkbQuery,
                   "rules:      evdev\nmodel:      pc105\nlayout:     us,ru\nvariant:    ,\noptions:    "
                   "grp:alt_shift_toggle\n",
                   usRu},
        SourceCase{
            "XkbQueryWithoutVariants", KeyboardLayouts::fromXkbQuery, "rules: evdev\nlayout: de\n", {{"de", ""}}},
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
        SourceCase{"RepeatsGoOnce", KeyboardLayouts::fromXkbQuery, "layout: us,ru,us\n", usRu},
        SourceCase{"NamesNoXkbWouldTakeAreLeftOut",
                   KeyboardLayouts::fromKxkbrc,
                   "[Layout]\nLayoutList=us,$(touch x),ru;rm,ru, de \nVariantList=,,,`id`,\n",
                   {{"us", ""}, {"de", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardLayoutsTest, FcitxNamesItsKeyboardInputMethodsByLayoutAndVariant) {
    EXPECT_EQ((KeyboardLayout{"us", ""}).fcitxName(), "keyboard-us");
    EXPECT_EQ((KeyboardLayout{"ru", "phonetic"}).fcitxName(), "keyboard-ru-phonetic");
}

}  // namespace
}  // namespace parlivox::shell
