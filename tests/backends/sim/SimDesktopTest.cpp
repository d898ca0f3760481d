// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"

#include "layout/LayoutDesk.h"
#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace parlivox::sim {
namespace {

using platform::Event;
namespace K = platform::KeyCodes;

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
    const std::vector<Event> keys{
        Event(platform::keyDown, K::g), Event(platform::keyDown, K::g, platform::EventFlags::shift),
        Event(platform::keyDown, K::returnKey), Event(platform::keyDown, K::tab), Event(platform::keyDown, K::escape)};
    for (const auto& key : keys) desktop.events().inject(key);
    desktop.runtime().runReady();
    EXPECT_EQ(desktop.editor().text(), "gG");

    desktop.user().switchLayout("ru");
    desktop.events().inject(Event(platform::keyDown, K::g));
    desktop.runtime().runReady();
    EXPECT_EQ(desktop.editor().text(), "gGп");
    EXPECT_EQ(desktop.typedText(K::returnKey, 0), std::nullopt);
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
        return desktop.events().createTap(platform::TapPlacement::headInsert,
                                          platform::TapOptions::defaultTap, ~0ull,
                                          [](std::uint32_t, Event& event) -> Event& { return event; });
    };
    EXPECT_NE(tryTap(), nullptr);
    desktop.accessibility().setTrusted(false);
    EXPECT_EQ(tryTap(), nullptr);
}

/// A desktop whose first layout has dead keys (us(intl): the apostrophe key is a dead acute
/// accent), composing through a small table.
class SimDesktopDeadKeysTest : public ::testing::Test {
protected:
    static SimDesktopOptions options() {
        SimDesktopOptions options;
        options.layouts = {"us(intl)", "ru"};
        options.compose = test::fixtureCompose("accents.compose");
        return options;
    }

    SimDesktop desktop{options()};
    SimUser& user = desktop.user();
    SimApplication& editor = desktop.editor();
};

TEST_F(SimDesktopDeadKeysTest, AFieldComposesADeadKeyWithTheKeyAfterIt) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> keys;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {"an accent on a letter", {K::quote, K::e}, "é"},
             {"the accent alone", {K::quote, K::space}, "'"},
             {"a letter it does not join", {K::quote, K::q}, "\u00B4q"},
             {"Delete takes back the accent alone", {K::a, K::quote, K::deleteKey, K::e}, "ae"},
             {"Delete after a composed letter erases it whole", {K::a, K::quote, K::e, K::deleteKey}, "a"},
             {"Return drops the accent", {K::quote, K::returnKey, K::e}, "e"},
         }) {
        editor.setText("");
        for (const auto key : c.keys) user.key(key);
        EXPECT_EQ(editor.text(), c.text) << c.what;
        EXPECT_FALSE(editor.isComposing()) << c.what;
    }
}

TEST_F(SimDesktopDeadKeysTest, TheAccentWaitsUnseenAcrossModifiers) {
    user.key(K::quote);
    EXPECT_EQ(editor.text(), "");
    EXPECT_TRUE(editor.isComposing());
    user.pressShift(ShiftKey::left);
    user.key(K::e);
    user.releaseShift(ShiftKey::left);
    EXPECT_EQ(editor.text(), "É");
}

TEST_F(SimDesktopDeadKeysTest, AClickAShortcutTypedTextOrLosingTheFocusDropTheAccent) {
    auto& notes = desktop.launch("Notes");
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions{
        {"a click", [&] { user.click(); }},
        {"a shortcut", [&] { user.key(K::a, platform::EventFlags::control); }},
        {"typed text",
         [&] {
             platform::Event text(platform::keyDown, K::a);
             text.setUnicodeString(u"x");
             desktop.events().inject(text);
             desktop.runtime().runReady();
         }},
        {"another application in front",
         [&] {
             user.activate(notes);
             user.activate(editor);
         }},
    };
    for (const auto& [what, interrupt] : interruptions) {
        editor.setText("");
        user.key(K::quote);
        interrupt();
        EXPECT_FALSE(editor.isComposing()) << what;
        user.key(K::e);
        EXPECT_EQ(editor.text().back(), 'e') << what;
    }
}

TEST_F(SimDesktopDeadKeysTest, OnItsOwnADeadKeyTypesItsSpacingCharacter) {
    EXPECT_EQ(desktop.typedText(K::quote, 0), "\u00B4");
    std::uint32_t deadKeyState = 0;
    EXPECT_EQ(desktop.typedText(K::quote, 0, deadKeyState), std::nullopt);
    EXPECT_EQ(desktop.typedText(K::e, 0, deadKeyState), "é");
}

TEST(SimDesktopTest, ApplicationsComposeWithTheSystemsTableUnlessToldOtherwise) {
    SimDesktopOptions options;
    options.layouts = {"us(intl)"};
    {
        SimDesktop desktop(options);
        desktop.user().key(K::quote);
        desktop.user().key(K::e);
        EXPECT_EQ(desktop.editor().text(), "é");
    }
    options.compose = nullptr;
    SimDesktop desktop(options);
    desktop.user().key(K::quote);
    desktop.user().key(K::e);
    EXPECT_EQ(desktop.editor().text(), "\u00B4e");
}

}  // namespace
}  // namespace parlivox::sim
