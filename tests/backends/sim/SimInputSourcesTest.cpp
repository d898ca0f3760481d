// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimInputSources.h"

#include "backends/sim/SimKeyboardType.h"
#include "backends/xkb/XkbLayout.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::sim {
namespace {

using platform::InputSourceProperty;

std::vector<std::string> identifiers(const std::optional<std::vector<platform::InputSourceRef>>& list,
                                     SimInputSourceService& service) {
    std::vector<std::string> out;
    if (!list) return {"<none>"};
    for (const auto& source : *list) out.push_back(service.properties(source).identifier().value_or("?"));
    return out;
}

class SimInputSourcesTest : public ::testing::Test {
protected:
    platform::MainQueueNotificationCenter notifications{test::virtualRuntime()};
    SimInputSourceService service{notifications};
};

TEST_F(SimInputSourcesTest, ALayoutByNameCarriesTheRegistrysLanguagesAndName) {
    const auto us = service.addLayout("us(dvorak)");
    EXPECT_EQ(std::get<std::string>(*service.property(us, InputSourceProperty::identifier)), "us(dvorak)");
    EXPECT_EQ(std::get<std::string>(*service.property(us, InputSourceProperty::type)), platform::keyboardLayoutType);
    EXPECT_EQ(std::get<std::vector<std::string>>(*service.property(us, InputSourceProperty::languages)),
              std::vector<std::string>{"en"});
    EXPECT_EQ(std::get<std::string>(*service.property(us, InputSourceProperty::localizedName)), "English (Dvorak)");
    EXPECT_TRUE(std::get<bool>(*service.property(us, InputSourceProperty::isSelectCapable)));
    const auto data = std::get<platform::LayoutDataRef>(*service.property(us, InputSourceProperty::layoutData));
    const auto* layout = dynamic_cast<const xkb::XkbLayoutData*>(data.get());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name(), "us(dvorak)");
}

TEST_F(SimInputSourcesTest, AnUnknownLayoutNameIsAnError) {
    EXPECT_THROW(service.addLayout("xx"), xkb::LayoutError);
    EXPECT_TRUE(service.enabledSources().empty());
}

TEST_F(SimInputSourcesTest, BuiltInLayoutsAreListedOnlyWithAllInstalled) {
    service.addLayout("de");
    const platform::InputSourceFilter layouts{{InputSourceProperty::type, platform::keyboardLayoutType}};
    EXPECT_EQ(identifiers(service.createInputSourceList(layouts, false), service), (std::vector<std::string>{"de"}));
    EXPECT_EQ(identifiers(service.createInputSourceList(layouts, true), service),
              (std::vector<std::string>{"de", "us", "ru"}));
    const platform::InputSourceFilter russian{{InputSourceProperty::identifier, "ru"}};
    EXPECT_TRUE(service.createInputSourceList(russian, false)->empty());
    ASSERT_EQ(service.createInputSourceList(russian, true)->size(), 1u);

    const auto builtIn = service.find("ru");
    EXPECT_FALSE(service.isEnabled(builtIn));
    EXPECT_EQ(service.properties(builtIn).languages(), std::vector<std::string>{"ru"});
    const auto* layout = dynamic_cast<const xkb::XkbLayoutData*>(service.properties(builtIn).layoutData().get());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name(), "ru");
}

TEST_F(SimInputSourcesTest, AddingABuiltInLayoutEnablesItRatherThanListingItTwice) {
    const auto builtIn = service.find("ru");
    service.addLayout("de");
    EXPECT_EQ(service.addLayout("ru"), builtIn);
    EXPECT_TRUE(service.isEnabled(builtIn));
    EXPECT_EQ(identifiers(service.createInputSourceList({}, true), service),
              (std::vector<std::string>{"de", "ru", "us"}));
    EXPECT_EQ(service.current(), service.find("de"));
}

TEST_F(SimInputSourcesTest, EnablingPutsASourceLastInTheOrder) {
    const auto us = service.addLayout("us");
    service.addLayout("de");
    service.disable(us);
    EXPECT_FALSE(service.isEnabled(us));
    service.enable(us);
    const platform::InputSourceFilter none;
    EXPECT_EQ(identifiers(service.createInputSourceList(none, false), service), (std::vector<std::string>{"de", "us"}));
    service.enable(service.find("ru"));
    EXPECT_EQ(identifiers(service.createInputSourceList(none, false), service),
              (std::vector<std::string>{"de", "us", "ru"}));
}

TEST_F(SimInputSourcesTest, SelectingMakesCurrentAndNotifiesOnTheMainQueue) {
    const auto us = service.addLayout("us");
    const auto ru = service.addLayout("ru");
    EXPECT_EQ(service.currentKeyboardInputSource(), us);  // the first enabled source

    int notices = 0;
    const auto subscription =
        notifications.addObserver(platform::selectedInputSourcesChangedNotification, [&] { ++notices; });
    EXPECT_EQ(service.select(ru), 0);
    EXPECT_EQ(service.currentKeyboardInputSource(), ru);
    EXPECT_EQ(notices, 0);
    test::virtualRuntime().runUntilIdle();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(service.selections(), std::vector<std::string>{"ru"});
}

TEST_F(SimInputSourcesTest, RefusesWhatCannotBeSelected) {
    const auto us = service.addLayout("us");
    const auto ru = service.addLayout("ru(winkeys)");
    int notices = 0;
    const auto subscription =
        notifications.addObserver(platform::selectedInputSourcesChangedNotification, [&] { ++notices; });

    EXPECT_EQ(service.select(service.find("ru")), SimInputSourceService::invalidParameter);
    service.properties(ru).setSelectCapable(false);
    EXPECT_EQ(service.select(ru), SimInputSourceService::invalidParameter);
    service.properties(ru).setSelectCapable(true);
    service.setSelectStatus(-25);
    EXPECT_EQ(service.select(ru), -25);

    test::virtualRuntime().runUntilIdle();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(service.currentKeyboardInputSource(), us);
    EXPECT_TRUE(service.selections().empty());
}

TEST_F(SimInputSourcesTest, CanAnswerNoCurrentSourceAndNoList) {
    const auto us = service.addLayout("us");
    service.setCurrentUnavailable(true);
    EXPECT_EQ(service.currentKeyboardInputSource(), nullptr);
    EXPECT_EQ(service.current(), us);
    service.setListUnavailable(true);
    EXPECT_FALSE(service.createInputSourceList({}, true).has_value());
}

TEST_F(SimInputSourcesTest, AnyPropertyMayBeMissingOrOfAnotherType) {
    SimInputSource bare;
    bare.setType(platform::inputModeType).setProperty(InputSourceProperty::languages, platform::PropertyValue(true));
    const auto source = service.addSource(bare);
    EXPECT_FALSE(service.property(source, InputSourceProperty::identifier).has_value());
    EXPECT_FALSE(service.property(source, InputSourceProperty::layoutData).has_value());
    EXPECT_TRUE(std::holds_alternative<bool>(*service.property(source, InputSourceProperty::languages)));
    EXPECT_FALSE(service.properties(source).languages().has_value());  // not a list

    service.properties(source).setType(std::nullopt);
    EXPECT_FALSE(service.property(source, InputSourceProperty::type).has_value());
}

TEST(SimKeyboardType, ReportsTheTypeItWasGiven) {
    SimKeyboardType keyboard;
    EXPECT_EQ(keyboard.keyboardType(), platform::KeyboardTypes::ansi);
    EXPECT_FALSE(keyboard.isISO(keyboard.keyboardType()));
    keyboard.setKeyboardType(platform::KeyboardTypes::iso);
    EXPECT_EQ(keyboard.keyboardType(), platform::KeyboardTypes::iso);
    EXPECT_TRUE(keyboard.isISO(keyboard.keyboardType()));
}

}  // namespace
}  // namespace parlivox::sim
