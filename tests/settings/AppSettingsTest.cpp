// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppSettings.h"

#include "backends/sim/SimDefaultsStore.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox {
namespace {

TEST(AppSettingsTest, EmptyStoreReadsTrueAndStaysEmpty) {
    sim::SimDefaultsStore store;

    AppSettings settings(store);

    EXPECT_TRUE(settings.showWelcomeOnLaunch());
    EXPECT_TRUE(settings.playSoundOnSwitch());
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(store.boolWrites(), 0u);
}

TEST(AppSettingsTest, StoredFalseReadsFalse) {
    sim::SimDefaultsStore store;
    store.setBool(false, "showWelcomeOnLaunch");

    AppSettings settings(store);

    EXPECT_FALSE(settings.showWelcomeOnLaunch());
    EXPECT_TRUE(settings.playSoundOnSwitch());
}

struct StoredValue {
    const char* name;
    platform::DefaultsValue value;
    bool expected;
};

void PrintTo(const StoredValue& stored, std::ostream* out) { *out << stored.name; }

class AppSettingsStoredValueTest : public ::testing::TestWithParam<StoredValue> {};

TEST_P(AppSettingsStoredValueTest, OnlyABooleanCounts) {
    sim::SimDefaultsStore store;
    store.set(AppSettings::playSoundKey, GetParam().value);
    store.set(AppSettings::showWelcomeOnLaunchKey, GetParam().value);

    AppSettings settings(store);

    EXPECT_EQ(settings.playSoundOnSwitch(), GetParam().expected);
    EXPECT_EQ(settings.showWelcomeOnLaunch(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AppSettings, AppSettingsStoredValueTest,
                         ::testing::Values(StoredValue{"False", false, false}, StoredValue{"True", true, true},
                                           StoredValue{"Text", std::string("false"), true},
                                           StoredValue{"EmptyText", std::string(), true},
                                           StoredValue{"IntegerZero", 0LL, true}, StoredValue{"RealZero", 0.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppSettingsTest, AssignmentWritesThroughAndSurvivesARestart) {
    sim::SimDefaultsStore store;
    {
        AppSettings settings(store);
        settings.setPlaySoundOnSwitch(false);
        EXPECT_FALSE(settings.playSoundOnSwitch());
    }
    const auto stored = store.object("playSoundOnSwitch");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, platform::DefaultsValue(false));
    EXPECT_EQ(store.object("showWelcomeOnLaunch"), std::nullopt);

    AppSettings restarted(store);
    EXPECT_FALSE(restarted.playSoundOnSwitch());
    EXPECT_TRUE(restarted.showWelcomeOnLaunch());
}

TEST(AppSettingsTest, UnchangedValueIsStillWritten) {
    sim::SimDefaultsStore store;
    AppSettings settings(store);

    settings.setShowWelcomeOnLaunch(true);
    settings.setShowWelcomeOnLaunch(true);

    EXPECT_EQ(store.boolWrites(), 2u);
    EXPECT_EQ(store.object("showWelcomeOnLaunch"), platform::DefaultsValue(true));
}

TEST(AppSettingsTest, AssignmentReplacesAValueOfAnotherType) {
    sim::SimDefaultsStore store;
    store.set("showWelcomeOnLaunch", std::string("no"));
    AppSettings settings(store);

    settings.setShowWelcomeOnLaunch(false);

    EXPECT_EQ(store.object("showWelcomeOnLaunch"), platform::DefaultsValue(false));
}

TEST(AppSettingsTest, ObserversHearEveryAssignment) {
    sim::SimDefaultsStore store;
    AppSettings settings(store);
    std::vector<std::pair<bool, bool>> seen;
    auto subscription =
        settings.addObserver([&] { seen.emplace_back(settings.showWelcomeOnLaunch(), settings.playSoundOnSwitch()); });

    settings.setShowWelcomeOnLaunch(false);
    settings.setPlaySoundOnSwitch(false);
    settings.setPlaySoundOnSwitch(false);
    subscription.reset();
    settings.setPlaySoundOnSwitch(true);

    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, true}, {false, false}, {false, false}}));
}

TEST(AppSettingsTest, TheConversionKeyIsTheDoubleShiftUnlessTheStoreNamesAnother) {
    struct Case {
        const char* name;
        std::optional<platform::DefaultsValue> stored;
        ConversionKey expected;
    };
    for (const auto& c : std::vector<Case>{
             {"absent", std::nullopt, ConversionKey::doubleShift},
             {"pause", std::string("pause"), ConversionKey::pause},
             {"scroll lock", std::string("scrollLock"), ConversionKey::scrollLock},
             {"right ctrl", std::string("rightControl"), ConversionKey::rightControl},
             {"right ctrl twice", std::string("doubleRightControl"), ConversionKey::doubleRightControl},
             {"double shift", std::string("doubleShift"), ConversionKey::doubleShift},
             {"a key of a later version", std::string("capsLock"), ConversionKey::doubleShift},
             {"another case", std::string("Pause"), ConversionKey::doubleShift},
             {"a boolean", true, ConversionKey::doubleShift},
         }) {
        sim::SimDefaultsStore store;
        if (c.stored) store.set(AppSettings::conversionKeyKey, *c.stored);
        EXPECT_EQ(AppSettings(store).conversionKey(), c.expected) << c.name;
    }
}

TEST(AppSettingsTest, AChosenConversionKeyIsWrittenAsTextAnnouncedAndKept) {
    sim::SimDefaultsStore store;
    int announced = 0;
    {
        AppSettings settings(store);
        auto subscription = settings.addObserver([&] { ++announced; });
        settings.setConversionKey(ConversionKey::doubleRightControl);
        EXPECT_EQ(settings.conversionKey(), ConversionKey::doubleRightControl);
    }
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store.object("conversionKey"), platform::DefaultsValue(std::string("doubleRightControl")));
    EXPECT_EQ(AppSettings(store).conversionKey(), ConversionKey::doubleRightControl);
}

TEST(AppSettingsTest, EveryConversionKeyReadsBackAsItself) {
    for (const auto key : allConversionKeys) {
        EXPECT_EQ(conversionKeyFromRawValue(rawValue(key)), key) << rawValue(key);
        EXPECT_FALSE(displayName(key).empty());
    }
    EXPECT_EQ(conversionKeyFromRawValue(""), std::nullopt);
}

TEST(AppSettingsTest, AutomaticConversionIsOffUnlessTheStoreHoldsTrue) {
    const struct {
        const char* name;
        std::optional<platform::DefaultsValue> stored;
        bool expected;
    } cases[] = {{"absent", std::nullopt, false},
                 {"true", true, true},
                 {"false", false, false},
                 {"text", std::string("true"), false}};
    for (const auto& c : cases) {
        sim::SimDefaultsStore store;
        if (c.stored) store.set(AppSettings::autoConvertKey, *c.stored);
        EXPECT_EQ(AppSettings(store).autoConvert(), c.expected) << c.name;
    }
    sim::SimDefaultsStore store;
    AppSettings settings(store);
    int heard = 0;
    auto subscription = settings.addObserver([&] { ++heard; });
    settings.setAutoConvert(true);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(AppSettings(store).autoConvert());
    EXPECT_EQ(store.object(AppSettings::autoConvertKey), platform::DefaultsValue(true));
}

TEST(AppSettingsTest, SharedWritesToTheInstalledStore) {
    sim::SimDefaultsStore store;
    platform::Services installed;
    installed.defaults = &store;
    platform::ScopedServices scoped(installed);
    auto& shared = AppSettings::shared();
    const bool before = shared.playSoundOnSwitch();

    shared.setPlaySoundOnSwitch(!before);
    EXPECT_EQ(store.object("playSoundOnSwitch"), platform::DefaultsValue(!before));
    shared.setPlaySoundOnSwitch(before);

    EXPECT_EQ(&AppSettings::shared(), &shared);
    EXPECT_EQ(store.object("playSoundOnSwitch"), platform::DefaultsValue(before));
}

}  // namespace
}  // namespace parlivox
