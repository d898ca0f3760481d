#include "backends/sim/SimDesktop.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace parlivox::sim {
namespace {

using platform::Event;

TEST(SimDesktopTest, InstallsItsServicesForItsLifetime) {
    const platform::Services before = platform::services();
    {
        SimDesktop desktop;
        const auto& installed = platform::services();
        EXPECT_EQ(installed.events, &desktop.events());
        EXPECT_EQ(installed.inputSources, &desktop.inputSources());
        EXPECT_EQ(installed.keyTranslation, &desktop.keyTranslation());
        EXPECT_EQ(installed.keyboardType, &desktop.keyboardType());
        EXPECT_EQ(installed.workspace, &desktop.workspace());
        EXPECT_EQ(installed.distributedNotifications, &desktop.notifications());
        EXPECT_EQ(installed.accessibility, &desktop.accessibility());
        EXPECT_EQ(installed.pasteboard, &desktop.pasteboard());
        EXPECT_EQ(installed.defaults, &desktop.defaults());
        EXPECT_EQ(installed.sounds, &desktop.sounds());
    }
    EXPECT_EQ(platform::services().events, before.events);
    EXPECT_EQ(platform::services().workspace, before.workspace);
}

TEST(SimDesktopTest, StartsWithTheLayoutsInOrderAndAnEmptyEditorInFront) {
    SimDesktop desktop;

    const auto enabled = desktop.inputSources().enabledSources();
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_EQ(enabled[0], desktop.inputSources().find("us"));
    EXPECT_EQ(enabled[1], desktop.inputSources().find("ru"));
    EXPECT_EQ(desktop.inputSources().currentKeyboardInputSource(), enabled[0]);
    EXPECT_EQ(desktop.workspace().frontmost(), &desktop.editor());
    EXPECT_EQ(desktop.editor().localizedName(), "Editor");
    EXPECT_EQ(desktop.editor().text(), "");
    EXPECT_FALSE(desktop.keyboardType().isISO(desktop.keyboardType().keyboardType()));
}

TEST(SimDesktopTest, TakesItsLayoutsAndKeyboardFromTheOptions) {
    SimDesktopOptions options;
    options.layouts = {"ru", "us(dvorak)"};
    options.keyboardType = platform::KeyboardTypes::iso;
    options.applicationName = "Notes";
    SimDesktop desktop(options);

    EXPECT_EQ(desktop.inputSources().currentKeyboardInputSource(), desktop.inputSources().find("ru"));
    EXPECT_NE(desktop.inputSources().find("us(dvorak)"), nullptr);
    EXPECT_TRUE(desktop.keyboardType().isISO(desktop.keyboardType().keyboardType()));
    EXPECT_EQ(desktop.editor().localizedName(), "Notes");
}

TEST(SimDesktopTest, APlainKeyTypesWhatTheCurrentLayoutGives) {
    SimDesktop desktop;
    const std::vector<Event> keys{Event(platform::keyDown, 5), Event(platform::keyDown, 5, platform::EventFlags::shift),
                                  Event(platform::keyDown, 36), Event(platform::keyDown, 48),
                                  Event(platform::keyDown, 53)};
    for (const auto& key : keys) desktop.events().inject(key);
    desktop.runtime().runReady();
    EXPECT_EQ(desktop.editor().text(), "gG");

    desktop.user().switchLayout("ru");
    desktop.events().inject(Event(platform::keyDown, 5));
    desktop.runtime().runReady();
    EXPECT_EQ(desktop.editor().text(), "gGп");
    EXPECT_EQ(desktop.typedText(36, 0), std::nullopt);
}

TEST(SimDesktopTest, KeysGoToTheFrontmostApplication) {
    SimDesktop desktop;
    auto& notes = desktop.launch("Notes");
    desktop.user().type("a");
    desktop.user().activate(notes);
    desktop.user().type("b");
    EXPECT_EQ(desktop.editor().text(), "a");
    EXPECT_EQ(notes.text(), "b");
}

TEST(SimDesktopTest, RefusesEventTapsWithoutTheAccessibilityPermission) {
    SimDesktop desktop;
    auto tryTap = [&] {
        return desktop.events().createTap(platform::EventTapLocation::session, platform::TapPlacement::headInsert,
                                          platform::TapOptions::defaultTap, ~0ull,
                                          [](std::uint32_t, Event& event) -> Event& { return event; });
    };
    EXPECT_NE(tryTap(), nullptr);
    desktop.accessibility().setTrusted(false);
    EXPECT_EQ(tryTap(), nullptr);
}

}  // namespace
}  // namespace parlivox::sim
