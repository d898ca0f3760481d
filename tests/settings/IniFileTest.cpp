// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace parlivox {
namespace {

struct EditCase {
    const char* name;
    std::string before;
    std::function<void(IniFile&)> edit;
    std::string after;
};

void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

class IniFileEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(IniFileEditTest, ChangesOnlyWhatItIsAskedTo) {
    IniFile file(GetParam().before);
    GetParam().edit(file);
    EXPECT_EQ(file.text(), GetParam().after);
}

const std::string kwinrc =
    "[Desktops]\n"
    "Number=1\n"
    "\n"
    "[Wayland]\n"
    "# chosen in System Settings\n"
    "InputMethod[$e]=/usr/share/applications/com.github.maliit.keyboard.desktop\n"
    "VirtualKeyboardEnabled=true\n";

INSTANTIATE_TEST_SUITE_P(
    IniFile, IniFileEditTest,
    ::testing::Values(
        EditCase{"AKeyWithKdeFlagsIsReplacedInPlace", kwinrc,
                 [](IniFile& file) { file.setValue("Wayland", "InputMethod", "/x.desktop"); },
                 "[Desktops]\nNumber=1\n\n[Wayland]\n# chosen in System Settings\nInputMethod=/x.desktop\n"
                 "VirtualKeyboardEnabled=true\n"},
        EditCase{"AMissingKeyGoesAfterTheGroupsLastKey", kwinrc,
                 [](IniFile& file) { file.setValue("Desktops", "Rows", "2"); },
                 "[Desktops]\nNumber=1\nRows=2\n\n[Wayland]\n# chosen in System Settings\n"
                 "InputMethod[$e]=/usr/share/applications/com.github.maliit.keyboard.desktop\n"
                 "VirtualKeyboardEnabled=true\n"},
        EditCase{"AMissingGroupGoesAtTheEndAfterABlankLine", "[A]\nx=1",
                 [](IniFile& file) { file.setValue("B", "y", "2"); }, "[A]\nx=1\n\n[B]\ny=2\n"},
        EditCase{"LaterDuplicatesOfAKeyGo", "[A]\nx=1\ny=2\nx=3\n", [](IniFile& file) { file.setValue("A", "x", "4"); },
                 "[A]\nx=4\ny=2\n"},
        EditCase{"ALocalisedKeyIsAnotherKey", "[Desktop Entry]\nName[ru]=Фцитикс\n",
                 [](IniFile& file) { file.setValue("Desktop Entry", "Name", "Fcitx"); },
                 "[Desktop Entry]\nName[ru]=Фцитикс\nName=Fcitx\n"},
        EditCase{"KeysBeforeAnyGroupStayBeforeIt", "[A]\nx=1\n", [](IniFile& file) { file.setValue("", "top", "1"); },
                 "top=1\n[A]\nx=1\n"},
        EditCase{"ClearingKeepsTheHeaderAndComments",
                 "[Hotkey/AltTriggerKeys]\n# keys\n0=Shift_L\n1=Shift_R\n\n[B]\nx=1\n",
                 [](IniFile& file) { file.clearGroup("Hotkey/AltTriggerKeys"); },
                 "[Hotkey/AltTriggerKeys]\n# keys\n\n[B]\nx=1\n"},
        EditCase{"ClearingAMissingGroupAddsItEmpty", "[Behavior]\nShareInputState=All\n",
                 [](IniFile& file) { file.clearGroup("Hotkey/AltTriggerKeys"); },
                 "[Behavior]\nShareInputState=All\n\n[Hotkey/AltTriggerKeys]\n"},
        EditCase{"ClearingAGroupInAnEmptyFileAddsIt", "",
                 [](IniFile& file) { file.clearGroup("Hotkey/AltTriggerKeys"); }, "[Hotkey/AltTriggerKeys]\n"},
        EditCase{"RemovingAGroupTakesItsLines", "[A]\nx=1\n\n[B]\ny=2\n\n[C]\nz=3\n",
                 [](IniFile& file) { file.removeGroup("B"); }, "[A]\nx=1\n\n[C]\nz=3\n"},
        EditCase{"UntouchedTextStaysByteForByte", "; comment\n  [A]  \n key = spaced value \r\n=novalue\n",
                 [](IniFile&) {}, "; comment\n  [A]  \n key = spaced value \r\n=novalue\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileTest, ReadsValuesTrimmedByGroupAndKey) {
    const IniFile file(kwinrc + "[Empty]\n# nothing\n[Spaced]\n  key  =  a value  \n");

    EXPECT_EQ(file.value("Wayland", "InputMethod"), "/usr/share/applications/com.github.maliit.keyboard.desktop");
    EXPECT_EQ(file.value("Spaced", "key"), "a value");
    EXPECT_EQ(file.value("Desktops", "InputMethod"), std::nullopt);
    EXPECT_EQ(file.value("Wayland", "Input"), std::nullopt);
    EXPECT_TRUE(file.hasGroup("Empty"));
    EXPECT_TRUE(file.entries("Empty").empty());
    EXPECT_FALSE(file.hasGroup("Missing"));
    EXPECT_EQ(file.groups(), (std::vector<std::string>{"Desktops", "Wayland", "Empty", "Spaced"}));
}

}  // namespace
}  // namespace parlivox
