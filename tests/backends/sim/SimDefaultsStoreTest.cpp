// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDefaultsStore.h"

#include <gtest/gtest.h>

#include <string>

namespace parlivox::sim {
namespace {

TEST(SimDefaultsStoreTest, ValuesKeepTheirType) {
    SimDefaultsStore store;
    store.setBool(false, "flag");
    store.set("name", std::string("false"));
    store.set("count", 0LL);
    store.set("ratio", 0.5);

    EXPECT_EQ(store.object("flag"), platform::DefaultsValue(false));
    EXPECT_EQ(store.object("name"), platform::DefaultsValue(std::string("false")));
    EXPECT_EQ(store.object("count"), platform::DefaultsValue(0LL));
    EXPECT_EQ(store.object("ratio"), platform::DefaultsValue(0.5));
    EXPECT_EQ(store.object("missing"), std::nullopt);
    EXPECT_EQ(store.size(), 4u);
}

TEST(SimDefaultsStoreTest, SetBoolReplacesAnyTypeAndCountsWrites) {
    SimDefaultsStore store;
    store.set("flag", std::string("yes"));

    store.setBool(true, "flag");
    store.setBool(true, "flag");

    EXPECT_EQ(store.object("flag"), platform::DefaultsValue(true));
    EXPECT_EQ(store.boolWrites(), 2u);
}

TEST(SimDefaultsStoreTest, RemoveForgetsTheKey) {
    SimDefaultsStore store;
    store.setBool(true, "flag");

    store.remove("flag");

    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(store.object("flag"), std::nullopt);
}

}  // namespace
}  // namespace parlivox::sim
