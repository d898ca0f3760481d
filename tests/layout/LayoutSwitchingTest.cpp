// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutMapping.h"

#include "layout/LayoutDesk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox {
namespace {

using Strings = std::vector<std::string>;

class LayoutSwitchingTest : public ::testing::Test {
protected:
    void start() {
        mapping.onLayoutChange = [this](CurrentLayout layout) { told.push_back(layout); };
        mapping.startLayoutChangeNotifications();
        log.take();
    }
    /// The user picks a source from the system's menu.
    void userSelects(const platform::InputSourceRef& source) {
        desk.sources.select(source);
        test::virtualRuntime().runUntilIdle();
        log.take();
        told.clear();
    }

    test::LogCapture log;
    test::LayoutDesk desk;
    LayoutMapping mapping;
    std::vector<CurrentLayout> told;
};

TEST_F(LayoutSwitchingTest, SelectsAndAdoptsBeforeTheSystemsNotice) {
    desk.sources.addLayout("us");
    desk.sources.addLayout("ru");
    start();
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::russian);  // no notice delivered yet
    EXPECT_EQ(mapping.lastSourceID().at(CurrentLayout::russian), "ru");
    EXPECT_EQ(desk.sources.selections(), Strings{"ru"});
    // The notice that follows finds the class unchanged.
    EXPECT_EQ(log.take(), Strings{"Layout: switched to \"Russian\""});
    EXPECT_TRUE(told.empty());

    mapping.switchKeyboardLayout(ConversionDirection::toEnglish);
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::english);
    EXPECT_EQ(log.take(), Strings{"Layout: switched to \"English (US)\""});
}

TEST_F(LayoutSwitchingTest, ReturnsToTheRussianLayoutUsedLastUntilItIsDisabled) {
    const auto us = desk.sources.addLayout("us");
    const auto first = desk.sources.addLayout("ru");
    const auto second = desk.sources.addLayout("ru(phonetic)");
    start();
    userSelects(second);
    userSelects(us);

    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: switched to \"Russian (phonetic)\""});

    userSelects(us);
    desk.sources.disable(second);
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: switched to \"Russian\""});
    EXPECT_EQ(mapping.lastSourceID().at(CurrentLayout::russian), "ru");
    EXPECT_EQ(desk.sources.current(), first);
}

TEST_F(LayoutSwitchingTest, NeverSelectsASourceThatCannotBeSelected) {
    const auto us = desk.sources.addLayout("us");
    desk.sources.addLayout("ru");
    const auto second = desk.sources.addLayout("ru(phonetic)");
    start();
    userSelects(second);
    userSelects(us);
    desk.sources.properties(second).setSelectCapable(std::nullopt);
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: switched to \"Russian\""});
}

TEST_F(LayoutSwitchingTest, WithoutAnEnabledSourceOfTheClassNothingChanges) {
    desk.sources.addLayout("us");
    start();
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: no enabled Russian input source to switch to"});
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::english);
    EXPECT_TRUE(desk.sources.selections().empty());  // the built-in Russian layout serves only the maps

    desk.sources.disable(desk.sources.find("us"));
    mapping.switchKeyboardLayout(ConversionDirection::toEnglish);
    EXPECT_EQ(log.take(), Strings{"Layout: no enabled English input source to switch to"});
}

TEST_F(LayoutSwitchingTest, ARefusedSelectionLogsTheStatusAndKeepsTheState) {
    desk.sources.addLayout("us");
    desk.sources.addLayout("ru");
    start();
    desk.sources.setSelectStatus(-50);
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: failed to switch to \"Russian\" (status -50)"});
    EXPECT_EQ(mapping.cachedLayout(), CurrentLayout::english);
    EXPECT_EQ(mapping.lastSourceID().count(CurrentLayout::russian), 0u);
}

TEST_F(LayoutSwitchingTest, NamesASourceByItsIdentifierOrAQuestionMark) {
    desk.sources.addLayout("us");
    auto source = sim::SimInputSource::fromLayout("ru");
    source.setLocalizedName(std::nullopt);
    const auto unnamed = desk.sources.addSource(source);
    start();
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: switched to \"ru\""});

    desk.sources.properties(unnamed).setIdentifier(std::nullopt);
    desk.sources.setSelectStatus(-25);
    mapping.switchKeyboardLayout(ConversionDirection::toRussian);
    EXPECT_EQ(log.take(), Strings{"Layout: failed to switch to \"?\" (status -25)"});
}

}  // namespace
}  // namespace parlivox
