// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "backends/xkb/XkbLayout.h"
#include "layout/LayoutDesk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace parlivox {
namespace {

using platform::InputSourceProperty;
using Strings = std::vector<std::string>;

const xkb::XkbLayoutData* xkbData(const platform::LayoutDataRef& data) {
    return dynamic_cast<const xkb::XkbLayoutData*>(data.get());
}

class LayoutStateTest : public ::testing::Test {
protected:
    test::LogCapture log;
    test::LayoutDesk desk;
};

TEST_F(LayoutStateTest, ClassifiesBySourceTypeThenFirstLanguageThenIdentifier) {
    struct Case {
        const char* what;
        std::optional<platform::PropertyValue> type;
        std::optional<platform::PropertyValue> languages;
        std::optional<std::string> identifier;
        CurrentLayout expected;
    };
    const std::string layoutType = platform::keyboardLayoutType;
    const Case cases[] = {
        {"first language ru", layoutType, Strings{"ru"}, "com.example.x", CurrentLayout::russian},
        {"first language en beats a Russian name", layoutType, Strings{"en"}, "com.apple.keylayout.Russian",
         CurrentLayout::english},
        {"first language uk", layoutType, Strings{"uk"}, "com.example.x", CurrentLayout::russian},
        {"first language be", layoutType, Strings{"be"}, "com.example.x", CurrentLayout::russian},
        {"only the first language counts", layoutType, Strings{"kk", "ru"}, "x", CurrentLayout::unknown},
        {"only the first language counts, Cyrillic first", layoutType, Strings{"uk", "en"}, "x",
         CurrentLayout::russian},
        {"other language", layoutType, Strings{"de"}, "com.apple.keylayout.German", CurrentLayout::unknown},
        {"no languages, Russian in the name", layoutType, Strings{}, "com.example.RuSSian-PC", CurrentLayout::russian},
        {"languages absent, Russian in the name", layoutType, std::nullopt, "org.RUSSIAN", CurrentLayout::russian},
        {"no languages, English name", layoutType, Strings{}, "com.apple.keylayout.US", CurrentLayout::unknown},
        {"no languages, no name", layoutType, Strings{}, std::nullopt, CurrentLayout::unknown},
        {"languages of the wrong type", layoutType, std::string("ru"), "x", CurrentLayout::unknown},
        {"an input method", std::string(platform::inputModeType), Strings{"ru"}, "russian", CurrentLayout::unknown},
        {"no type", std::nullopt, Strings{"en"}, "x", CurrentLayout::unknown},
        {"type of the wrong type", true, Strings{"en"}, "x", CurrentLayout::unknown},
    };
    LayoutMapping mapping;
    for (const auto& c : cases) {
        sim::SimInputSource source;
        source.setProperty(InputSourceProperty::type, c.type)
            .setProperty(InputSourceProperty::languages, c.languages)
            .setIdentifier(c.identifier);
        EXPECT_EQ(mapping.layoutKind(desk.sources.addSource(source, false)), c.expected) << c.what;
    }
}

TEST_F(LayoutStateTest, StartAdoptsTheCurrentSourceAndLogsItsClass) {
    desk.sources.addLayout("ru");
    desk.sources.addLayout("us");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::russian);
    ASSERT_NE(xkbData(mapping.cachedLayoutData()), nullptr);
    EXPECT_EQ(xkbData(mapping.cachedLayoutData())->name(), "ru");
    EXPECT_EQ(mapping.lastSourceID().at(CurrentLayout::russian), "ru");
    EXPECT_EQ(log.take(), Strings{"Layout: initial layout is Russian"});
}

TEST_F(LayoutStateTest, StartWithoutACurrentSourceIsUnknown) {
    desk.sources.addLayout("us");
    desk.sources.setCurrentUnavailable(true);
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::unknown);
    EXPECT_EQ(mapping.cachedLayoutData(), nullptr);
    EXPECT_EQ(log.take(), (Strings{"Layout: failed to get current input source", "Layout: initial layout is Unknown"}));
}

TEST_F(LayoutStateTest, FollowsChangesOfClassAndTellsTheOwner) {
    desk.sources.addLayout("us");
    const auto ru = desk.sources.addLayout("ru");
    const auto de = desk.sources.addLayout("de");
    LayoutMapping mapping;
    std::vector<CurrentLayout> told;
    mapping.onLayoutChange = [&](CurrentLayout layout) { told.push_back(layout); };
    mapping.startLayoutChangeNotifications();
    log.take();

    desk.sources.select(ru);
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::english);  // the notice comes on the main queue
    EXPECT_EQ(log.take(), Strings{"Layout: changed from English to Russian"});
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::russian);

    desk.sources.select(de);  // German is neither class
    EXPECT_EQ(log.take(), Strings{"Layout: changed from Russian to Unknown"});
    EXPECT_EQ(told, (std::vector<CurrentLayout>{CurrentLayout::russian, CurrentLayout::unknown}));
    EXPECT_EQ(mapping.lastSourceID().at(CurrentLayout::russian), "ru");
    EXPECT_EQ(mapping.lastSourceID().count(CurrentLayout::unknown), 0u);
    EXPECT_EQ(xkbData(mapping.cachedLayoutData())->name(), "de");
}

TEST_F(LayoutStateTest, ASwitchWithinAClassIsSilentButRemembered) {
    desk.sources.addLayout("us");
    const auto dvorak = desk.sources.addLayout("us(dvorak)");
    LayoutMapping mapping;
    int told = 0;
    mapping.onLayoutChange = [&](CurrentLayout) { ++told; };
    mapping.startLayoutChangeNotifications();
    log.take();

    desk.sources.select(dvorak);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(mapping.lastSourceID().at(CurrentLayout::english), "us(dvorak)");
    EXPECT_EQ(xkbData(mapping.cachedLayoutData())->name(), "us(dvorak)");
}

TEST_F(LayoutStateTest, AnInputMethodTakesItsOwnDataAndKeepsTheRememberedSources) {
    desk.sources.addLayout("us");
    sim::SimInputSource method;
    method.setIdentifier("com.example.inputmethod.Russian")
        .setType(platform::inputModeType)
        .setLanguages(Strings{"ru"})
        .setSelectCapable(true);
    const auto im = desk.sources.addSource(method);
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    log.take();

    desk.sources.select(im);
    EXPECT_EQ(log.take(), Strings{"Layout: changed from English to Unknown"});
    EXPECT_EQ(mapping.cachedLayoutData(), nullptr);
    EXPECT_EQ(mapping.lastSourceID(), (std::unordered_map<CurrentLayout, std::string>{{CurrentLayout::english, "us"}}));
}

TEST_F(LayoutStateTest, LosingTheCurrentSourceKeepsTheRememberedOnes) {
    desk.sources.addLayout("us");
    LayoutMapping mapping;
    mapping.startLayoutChangeNotifications();
    log.take();
    desk.sources.setCurrentUnavailable(true);
    mapping.refreshLayoutState();
    EXPECT_EQ(log.take(),
              (Strings{"Layout: failed to get current input source", "Layout: changed from English to Unknown"}));
    EXPECT_EQ(mapping.cachedLayoutData(), nullptr);
    EXPECT_EQ(mapping.lastSourceID().at(CurrentLayout::english), "us");
}

TEST_F(LayoutStateTest, StoppingAndDestroyingRemoveTheObserver) {
    desk.sources.addLayout("us");
    const auto ru = desk.sources.addLayout("ru");
    {
        LayoutMapping mapping;
        mapping.startLayoutChangeNotifications();
        EXPECT_EQ(desk.notifications.observerCount(), 1u);
        mapping.stopLayoutChangeNotifications();
        EXPECT_EQ(desk.notifications.observerCount(), 0u);
        desk.sources.select(ru);
        test::virtualRuntime().runUntilIdle();
        EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::english);
    }
    {
        LayoutMapping mapping;
        mapping.startLayoutChangeNotifications();
        EXPECT_EQ(desk.notifications.observerCount(), 1u);
    }
    EXPECT_EQ(desk.notifications.observerCount(), 0u);
}

TEST_F(LayoutStateTest, AMappingGoneBeforeItsNoticeArrivesHearsNothing) {
    desk.sources.addLayout("us");
    const auto ru = desk.sources.addLayout("ru");
    auto mapping = std::make_unique<LayoutMapping>();
    mapping->startLayoutChangeNotifications();
    desk.sources.select(ru);  // the notice is on its way
    // Gone while another backend's services are installed: its subscription still ends.
    {
        platform::ScopedServices elsewhere(platform::Services{});
        mapping.reset();
    }
    EXPECT_EQ(desk.notifications.observerCount(), 0u);
    test::virtualRuntime().runUntilIdle();
}

}  // namespace
}  // namespace parlivox
