// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AppDelegate.h"

#include "backends/sim/SimDesktop.h"
#include "backends/sim/SimProcessTable.h"
#include "support/FakeAddonLink.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace parlivox::shell {
namespace {

platform::RunningProcess process(std::int32_t pid) { return {pid, 1, 1000, "/usr/bin/parlivox", ":0"}; }

/// A launch on the simulated desktop (trusted unless a test says otherwise) that writes down each
/// step as it happens.
class AppDelegateTest : public ::testing::Test {
protected:
    std::shared_ptr<AppDelegate> makeDelegate() { return AppDelegate::create(partsOf()); }
    AppDelegate::Parts partsOf() {
        return AppDelegate::Parts{
            .processes = processes,
            .accessibility = desktop.accessibility(),
            .settings = settings,
            .runtime = desktop.runtime(),
            .makeMenuBarController =
                [this] {
                    char step[64];
                    std::snprintf(step, sizeof step, "menu after %zu signals at %.1f", processes.signals().size(),
                                  desktop.runtime().elapsed() - start);
                    steps.push_back(step);
                    return nullptr;
                },
            .showWelcomeWindow =
                [this](bool showDontShowCheckbox) {
                    steps.push_back(std::string("welcome ") + (showDontShowCheckbox ? "with" : "without") +
                                    " its check box, " + (delegate->accessibilityManager() ? "gate ready" : "no gate"));
                },
            .makeKeyboardMonitor =
                [this] {
                    steps.push_back("monitor");
                    return KeyboardMonitor::create();
                },
            .addon = &addon,
            .keyboardMonitorStopped = [this] { steps.push_back("monitor stopped"); },
        };
    }

    /// What the launch said of the engines.
    static std::vector<std::string> desktopLines(const std::vector<std::string>& lines) {
        std::vector<std::string> said;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(said),
                     [](const std::string& line) { return line.rfind("Desktop: ", 0) == 0; });
        return said;
    }

    /// Types a word in the wrong layout and taps Shift twice; what the field then holds.
    std::string convertWord() {
        desktop.editor().setText("");
        desktop.user().type("ghbdtn");
        desktop.user().doubleShift();
        desktop.runtime().runUntilIdle();
        return desktop.editor().text();
    }

    sim::SimDesktop desktop;
    const double start = desktop.runtime().elapsed();
    sim::SimProcessTable processes{process(100), desktop.runtime()};
    AppSettings settings{desktop.defaults()};
    std::vector<std::string> steps;
    test::FakeAddonLink addon;
    std::shared_ptr<AppDelegate> delegate = makeDelegate();
};

TEST_F(AppDelegateTest, EndsTheOtherCopyThenShowsMenuAndWelcomeAndStartsTheTrustedEngineAtOnce) {
    // Started in the same tick as this one, but before it.
    processes.add(process(90), std::nullopt);

    delegate->applicationDidFinishLaunching();

    EXPECT_EQ(steps, (std::vector<std::string>{"menu after 2 signals at 0.5", "welcome with its check box, gate ready",
                                               "monitor"}));
    ASSERT_TRUE(delegate->keyboardMonitor());
    EXPECT_TRUE(delegate->keyboardMonitor()->eventTap());
    EXPECT_FALSE(delegate->accessibilityManager()->isPolling());
    EXPECT_EQ(desktop.accessibility().promptCount(), 0u);
}

TEST_F(AppDelegateTest, WithoutOtherCopiesThereIsNoPause) {
    delegate->applicationDidFinishLaunching();

    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "menu after 0 signals at 0.0");
}

TEST_F(AppDelegateTest, TheWelcomeWindowStaysClosedWhenTheUserSaidSo) {
    settings.setShowWelcomeOnLaunch(false);

    delegate->applicationDidFinishLaunching();

    EXPECT_EQ(steps, (std::vector<std::string>{"menu after 0 signals at 0.0", "monitor"}));
}

TEST_F(AppDelegateTest, AskedForTheSettingsItOpensThemWhateverTheWelcomeWindowsSetting) {
    for (const bool showWelcome : {false, true}) {
        steps.clear();
        settings.setShowWelcomeOnLaunch(showWelcome);
        auto parts = partsOf();
        parts.showSettingsAtLaunch = true;
        delegate = AppDelegate::create(std::move(parts));
        delegate->applicationDidFinishLaunching();

        EXPECT_EQ(steps, (std::vector<std::string>{"menu after 0 signals at 0.0",
                                                   "welcome without its check box, gate ready", "monitor"}))
            << showWelcome;
        delegate->applicationWillTerminate();
    }
}

TEST_F(AppDelegateTest, WithoutTrustTheEngineStartsOnceThePermissionArrives) {
    desktop.accessibility().setTrusted(false);
    desktop.runtime().asyncAfter(2.3, [this] { desktop.accessibility().setTrusted(true); });

    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(delegate->keyboardMonitor());
    EXPECT_EQ(desktop.accessibility().promptCount(), 1u);
    desktop.runtime().advance(2.9);
    EXPECT_FALSE(delegate->keyboardMonitor());
    desktop.runtime().advance(0.2);

    ASSERT_TRUE(delegate->keyboardMonitor());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "monitor"), 1);
    // The engine is running: a word typed in the wrong layout is converted.
    desktop.user().type("ghbdtn");
    desktop.user().doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "привет");
    desktop.runtime().advance(10.0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "monitor"), 1);
}

TEST_F(AppDelegateTest, QuittingStopsTheEngine) {
    delegate->applicationDidFinishLaunching();
    auto monitor = delegate->keyboardMonitor();

    delegate->applicationWillTerminate();

    EXPECT_FALSE(monitor->eventTap());
    desktop.user().type("ghbdtn");
    desktop.user().doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "ghbdtn");
}

TEST_F(AppDelegateTest, QuittingBeforeThePermissionArrivedDoesNothingMore) {
    desktop.accessibility().setTrusted(false);
    delegate->applicationDidFinishLaunching();

    delegate->applicationWillTerminate();
    delegate.reset();
    desktop.accessibility().setTrusted(true);
    desktop.runtime().advance(5.0);

    EXPECT_EQ(std::count(steps.begin(), steps.end(), "monitor"), 0);
}

TEST_F(AppDelegateTest, WhileTheAddonRunsTheEngineTheProgramNeverStartsItsOwn) {
    test::LogCapture log;
    addon.present = true;

    delegate->applicationDidFinishLaunching();

    EXPECT_EQ(std::count(steps.begin(), steps.end(), "monitor"), 0);
    EXPECT_FALSE(delegate->keyboardMonitor());
    EXPECT_EQ(convertWord(), "ghbdtn") << "the addon converts, not the program";
    EXPECT_EQ(desktopLines(log.take()),
              (std::vector<std::string>{"Desktop: the Parlivox addon of fcitx5 converts the keys; this "
                                        "program is its interface only and watches no keys"}));
}

TEST_F(AppDelegateTest, TheEngineStopsWhenTheAddonAppearsAndStartsAgainWhenItGoes) {
    test::LogCapture log;
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->keyboardMonitor());
    const auto first = delegate->keyboardMonitor();
    log.take();

    addon.appear();
    desktop.runtime().runReady();
    EXPECT_FALSE(first->eventTap());
    EXPECT_FALSE(delegate->keyboardMonitor());
    EXPECT_EQ(convertWord(), "ghbdtn");

    addon.disappear();
    ASSERT_TRUE(delegate->keyboardMonitor());
    EXPECT_NE(delegate->keyboardMonitor(), first);
    EXPECT_EQ(convertWord(), "привет");
    EXPECT_EQ(steps, (std::vector<std::string>{"menu after 0 signals at 0.0", "welcome with its check box, gate ready",
                                               "monitor", "monitor stopped", "monitor"}));
    EXPECT_EQ(desktopLines(log.take()),
              (std::vector<std::string>{
                  "Desktop: the Parlivox addon of fcitx5 converts the keys; this program is its interface only and "
                  "watches no keys",
                  "Desktop: the Parlivox addon of fcitx5 is not running; this program watches the keys itself"}));
}

TEST_F(AppDelegateTest, AConversionUnderWayFinishesBeforeTheEngineStopsForTheAddon) {
    delegate->applicationDidFinishLaunching();
    const auto monitor = delegate->keyboardMonitor();
    desktop.user().type("ghbdtn");
    desktop.user().doubleShift();
    for (int step = 0; step < 100 && !monitor->isSimulating(); ++step) desktop.runtime().advance(0.01);
    ASSERT_TRUE(monitor->isSimulating());

    addon.appear();
    EXPECT_TRUE(monitor->eventTap()) << "stopped in the middle of a conversion";
    desktop.runtime().runUntilIdle();

    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_FALSE(monitor->eventTap());
    EXPECT_FALSE(delegate->keyboardMonitor());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "monitor stopped"), 1);
}

TEST_F(AppDelegateTest, WithoutTrustTheAddonGoingStartsNoEngine) {
    desktop.accessibility().setTrusted(false);
    addon.present = true;
    delegate->applicationDidFinishLaunching();

    addon.disappear();

    EXPECT_FALSE(delegate->keyboardMonitor());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "monitor"), 0);
}

}  // namespace
}  // namespace parlivox::shell
