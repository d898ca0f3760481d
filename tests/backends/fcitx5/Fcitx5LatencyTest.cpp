// Second Shift release -> the field showing the converted word, per desktop and toolkit: a
// measurement, not a check, so it runs only when asked for:
//   parlivox_fcitx5_tests --gtest_also_run_disabled_tests --gtest_filter='*Latency*'

#include "support/fcitx5/FcitxSession.h"
#include "text/Character.h"
#include "tools/xsession/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace parlivox::fcitx5::testing {
namespace {

struct Word {
    const char* typed;
    const char* converted;
};

constexpr Word words[] = {{"ghbdtn", "привет"}, {"ghbdtnrfrltkfcjdctvb", "приветкакделасовсеми"}};
constexpr int runs = 20;

void measure(DisplayServer server, Toolkit toolkit) {
    FcitxSession session({.server = server});
    auto window = session.openWindow(toolkit);
    for (const auto& word : words) {
        std::vector<double> milliseconds;
        for (int run = 0; run < runs; ++run) {
            window->command("text ");
            session.selectInputMethod("keyboard-us");
            session.keyboard().type(word.typed);
            ASSERT_TRUE(window->waitForText(word.typed));
            auto& keyboard = session.keyboard();
            keyboard.tap(TestKeyboard::leftShift(), 40ms);
            std::this_thread::sleep_for(60ms);
            keyboard.press(TestKeyboard::leftShift());
            std::this_thread::sleep_for(40ms);
            keyboard.release(TestKeyboard::leftShift());
            const auto released = std::chrono::steady_clock::now();
            ASSERT_TRUE(xsession::waitUntil([&] { return window->text() == word.converted; }, 10s, 1ms))
                << window->text();
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count());
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        std::printf("latency %s %s %zu letters: median %.1f ms, worst %.1f ms\n", nameOf(server), nameOf(toolkit),
                    text::characterCount(word.typed), milliseconds[milliseconds.size() / 2], milliseconds.back());
    }
}

TEST(DISABLED_Fcitx5LatencyTest, X11Qt) { measure(DisplayServer::x11, Toolkit::qt); }
TEST(DISABLED_Fcitx5LatencyTest, X11Gtk3) { measure(DisplayServer::x11, Toolkit::gtk3); }
TEST(DISABLED_Fcitx5LatencyTest, SwayQt) { measure(DisplayServer::sway, Toolkit::qt); }
TEST(DISABLED_Fcitx5LatencyTest, SwayGtk3) { measure(DisplayServer::sway, Toolkit::gtk3); }
TEST(DISABLED_Fcitx5LatencyTest, SwayGtk4) { measure(DisplayServer::sway, Toolkit::gtk4); }
TEST(DISABLED_Fcitx5LatencyTest, KWinQt) { measure(DisplayServer::kwin, Toolkit::qt); }
TEST(DISABLED_Fcitx5LatencyTest, KWinGtk3) { measure(DisplayServer::kwin, Toolkit::gtk3); }
TEST(DISABLED_Fcitx5LatencyTest, KWinGtk4) { measure(DisplayServer::kwin, Toolkit::gtk4); }

}  // namespace
}  // namespace parlivox::fcitx5::testing
