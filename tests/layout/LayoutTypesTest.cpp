// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/LayoutTypes.h"

#include <gtest/gtest.h>

#include <unordered_map>

namespace parlivox {
namespace {

TEST(CurrentLayout, RawValuesRoundTripExactly) {
    for (const auto layout : {CurrentLayout::english, CurrentLayout::russian, CurrentLayout::unknown})
        EXPECT_EQ(currentLayoutFromRawValue(rawValue(layout)), layout);
    EXPECT_STREQ(rawValue(CurrentLayout::english), "English");
    EXPECT_STREQ(rawValue(CurrentLayout::russian), "Russian");
    EXPECT_STREQ(rawValue(CurrentLayout::unknown), "Unknown");
    for (const char* raw : {"english", "RUSSIAN", "", "Unknown ", "Other"})
        EXPECT_FALSE(currentLayoutFromRawValue(raw).has_value()) << raw;
}

TEST(CurrentLayout, IsAHashMapKey) {
    std::unordered_map<CurrentLayout, int> counts{{CurrentLayout::english, 1}, {CurrentLayout::russian, 2}};
    EXPECT_EQ(counts.at(CurrentLayout::russian), 2);
    EXPECT_EQ(counts.count(CurrentLayout::unknown), 0u);
}

TEST(ConversionDirection, PrintsItsCaseName) {
    EXPECT_STREQ(name(ConversionDirection::toRussian), "toRussian");
    EXPECT_STREQ(name(ConversionDirection::toEnglish), "toEnglish");
}

}  // namespace
}  // namespace parlivox
