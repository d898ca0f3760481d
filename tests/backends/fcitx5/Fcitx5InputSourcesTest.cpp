// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5InputSources.h"

#include <gtest/gtest.h>

namespace parlivox::fcitx5 {
namespace {

TEST(Fcitx5InputSourcesTest, KeyboardInputMethodsNameTheirXkbLayouts) {
    struct Case {
        const char* name;
        const char* layout;
    };
    for (const auto& [name, layout] : std::vector<Case>{
             {"keyboard-us", "us"},
             {"keyboard-ru", "ru"},
             {"keyboard-us-dvorak", "us(dvorak)"},
             {"keyboard-us-alt-intl", "us(alt-intl)"},
             {"keyboard-", ""},
             {"pinyin", ""},
             {"keyboardus", ""},
         }) {
        EXPECT_EQ(Fcitx5InputSources::layoutOfInputMethod(name), layout) << name;
    }
}

}  // namespace
}  // namespace parlivox::fcitx5
