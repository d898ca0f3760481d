// SPDX-License-Identifier: GPL-3.0-or-later
// KDE Plasma's layout indicator following fcitx5: which of KWin's layouts an input method is, the
// real fcitx5 with the addon telling a KWin keyboard service of the test's own after a double
// Shift, fcitx5 leaving KDE's layout list alone once set up, and all of it in a real KWin.

#include "backends/fcitx5/KdeLayoutIndicator.h"
#include "support/fcitx5/FcitxSession.h"
#include "support/fcitx5/KdeKeyboardService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace parlivox::fcitx5::testing {
namespace {

using Layouts = std::vector<KdeLayoutIndicator::Layout>;

struct IndexCase {
    const char* name;
    Layouts layouts;
    const char* inputMethod;
    std::optional<unsigned> index;
};

class KdeLayoutIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(KdeLayoutIndexTest, FindsTheInputMethodsLayoutInKdesList) {
    const auto& c = GetParam();
    EXPECT_EQ(KdeLayoutIndicator::indexOf(c.layouts, c.inputMethod), c.index);
}

const Layouts usRu{{"us", "English (US)"}, {"ru", "Russian"}};
const Layouts usDvorakRu{{"us", "English (US)"}, {"us", "English (Dvorak)"}, {"ru", "Russian"}};
const Layouts dvorakThenUs{{"us", "English (Dvorak)"}, {"us", "English (US)"}};

INSTANTIATE_TEST_SUITE_P(Cases, KdeLayoutIndexTest,
                         ::testing::Values(IndexCase{"Second", usRu, "keyboard-ru", 1u},
                                           IndexCase{"First", usRu, "keyboard-us", 0u},
                                           IndexCase{"LayoutKdeLacks", usRu, "keyboard-de", std::nullopt},
                                           IndexCase{"NotAKeyboard", usRu, "pinyin", std::nullopt},
                                           IndexCase{"VariantByItsDescription", usDvorakRu, "keyboard-us-dvorak", 1u},
                                           IndexCase{"PlainLayoutBesideItsVariant", dvorakThenUs, "keyboard-us", 1u},
                                           IndexCase{"VariantKdeLacksIsItsLayout", usRu, "keyboard-ru-phonetic", 1u},
                                           IndexCase{"EmptyList", {}, "keyboard-us", std::nullopt}),
                         [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

class Fcitx5KdeIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override { session_ = std::make_unique<FcitxSession>(); }

    void TearDown() override {
        if (HasFailure()) {
            for (const auto& line : session_->log()) std::cerr << line << '\n';
        }
    }

    /// Types `typed`, taps Shift twice and waits until the field shows `converted`.
    void convert(ImWindow& window, const std::string& typed, const std::string& converted) {
        session_->keyboard().type(typed);
        ASSERT_TRUE(window.waitForText(typed, 10s)) << window.text();
        convertAgain(window, converted);
    }

    /// Taps Shift twice and waits until the field shows `converted` and the conversion has ended
    /// (a Shift tapped before is taken for a key typed during it).
    void convertAgain(ImWindow& window, const std::string& converted) {
        const auto from = session_->logLineCount();
        session_->keyboard().doubleShift();
        ASSERT_TRUE(window.waitForText(converted, 10s)) << window.text();
        ASSERT_TRUE(session_->waitForLog("conversion complete", 10s, from));
    }

    std::unique_ptr<FcitxSession> session_;
    const std::vector<KdeKeyboardService::Layout> kdeLayouts{{"us", "English (US)"}, {"ru", "Russian"}};
};

TEST_F(Fcitx5KdeIndicatorTest, KdesLayoutFollowsEachDoubleShift) {
    KdeKeyboardService kde(session_->busAddress(), kdeLayouts);
    auto window = session_->openWindow(Toolkit::qt);
    convert(*window, "ghbdtn", "привет");
    ASSERT_TRUE(kde.waitForSelections(1, 5s));
    EXPECT_EQ(kde.selected().back(), 1u);
    // Again: the word goes back, and so does the layout.
    convertAgain(*window, "ghbdtn");
    ASSERT_TRUE(xsession::waitUntil([&] { return kde.selected().back() == 0u; }, 5s));
    EXPECT_EQ(kde.selected(), (std::vector<unsigned>{1, 0}));
}

TEST_F(Fcitx5KdeIndicatorTest, WithoutKdeNothingIsCalledAndAKdeThatComesLaterIsTold) {
    auto window = session_->openWindow(Toolkit::qt);
    convert(*window, "ghbdtn", "привет");
    // A call to a name no one owns would have come back as an error, which the addon logs.
    EXPECT_EQ(session_->countLog("KDE's"), 0u);
    KdeKeyboardService kde(session_->busAddress(), kdeLayouts);
    convertAgain(*window, "ghbdtn");
    ASSERT_TRUE(kde.waitForSelections(1, 5s));
    EXPECT_EQ(kde.selected(), (std::vector<unsigned>{0}));
}

std::string layoutListIn(const std::filesystem::path& kxkbrc) {
    std::ifstream in(kxkbrc);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("LayoutList=")) return line.substr(std::string("LayoutList=").size());
    return {};
}

/// What the setup writes into fcitx5's wayland.conf on KDE.
std::string setUpWaylandConf() {
    const auto written = std::filesystem::path(PARLIVOX_SOURCE_DIR) /
                         "tests/fixtures/setup/kde/fresh/after/.config/fcitx5/conf/wayland.conf";
    std::ifstream in(written);
    if (!in) throw std::runtime_error("cannot read " + written.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A Plasma Wayland session's environment, as fcitx5 sees it.
const xsession::Environment plasma{
    {"XDG_CURRENT_DESKTOP", "KDE"}, {"KDE_SESSION_VERSION", "5"}, {"XDG_SESSION_TYPE", "wayland"}};

class Fcitx5KxkbrcTest : public ::testing::TestWithParam<bool> {};

// Why the setup writes fcitx5's wayland.conf on KDE: by default fcitx5, in a Plasma
// Wayland session, cuts KDE's layout list down to its group's default layout as soon as it has
// loaded its group (before the addon starts), and KWin would have no other layout to select.
TEST_P(Fcitx5KxkbrcTest, Fcitx5KeepsKdesLayoutsOnlyAsTheSetupLeavesIt) {
    const bool setUp = GetParam();
    std::map<std::string, std::string> files{{"kxkbrc", "[Layout]\nLayoutList=us,ru\nUse=true\n"}};
    if (setUp) files["fcitx5/conf/wayland.conf"] = setUpWaylandConf();
    FcitxSession session({.server = DisplayServer::sway, .configFiles = files, .environment = plasma});
    EXPECT_EQ(layoutListIn(session.configHome() / "kxkbrc"), setUp ? "us,ru" : "us");
}

// KDE as the setup leaves it: a real KWin with KDE's layouts, fcitx5 its input method; KWin's own
// layout, which its indicator shows, follows each double Shift.
TEST(Fcitx5KwinTest, KWinsLayoutFollowsEachDoubleShift) {
    FcitxSession session({.server = DisplayServer::kwin,
                          .configFiles = {{"kxkbrc", "[Layout]\nLayoutList=us,ru\nUse=true\n"},
                                          {"fcitx5/conf/wayland.conf", setUpWaylandConf()}},
                          .environment = plasma});
    const auto kwinLayout = [&] {
        return xsession::callBus(session.busAddress(), "org.kde.keyboard", "/Layouts",
                                 "org.kde.KeyboardLayouts.getLayout")
            .value_or("(no answer)");
    };
    ASSERT_EQ(kwinLayout(), "uint32 0");
    auto window = session.openWindow(Toolkit::qt);
    session.keyboard().type("ghbdtn");
    ASSERT_TRUE(window->waitForText("ghbdtn", 10s)) << window->text();
    session.keyboard().doubleShift();
    ASSERT_TRUE(window->waitForText("привет", 10s)) << window->text();
    EXPECT_TRUE(xsession::waitUntil([&] { return kwinLayout() == "uint32 1"; }, 5s)) << kwinLayout();
    // Back: KWin types Russian now, and the addon still knows the word it typed.
    const auto from = session.logLineCount();
    ASSERT_TRUE(session.waitForLog("conversion complete", 10s, 0));
    session.keyboard().doubleShift();
    ASSERT_TRUE(window->waitForText("ghbdtn", 10s)) << window->text();
    EXPECT_TRUE(session.waitForLog("conversion complete", 10s, from));
    EXPECT_TRUE(xsession::waitUntil([&] { return kwinLayout() == "uint32 0"; }, 5s)) << kwinLayout();
}

INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5KxkbrcTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "SetUp" : "FcitxDefaults");
});

}  // namespace
}  // namespace parlivox::fcitx5::testing
