// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimSoundService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::sim {
namespace {

TEST(SimSoundServiceTest, RecordsKnownSounds) {
    SimSoundService sounds;

    EXPECT_TRUE(sounds.play("Tink"));
    EXPECT_TRUE(sounds.play("Pop"));

    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Tink", "Pop"}));
}

TEST(SimSoundServiceTest, UnknownSoundPlaysNothing) {
    SimSoundService sounds;

    EXPECT_FALSE(sounds.play("NoSuchSound"));
    EXPECT_FALSE(sounds.play("tink"));  // names are exact

    EXPECT_TRUE(sounds.played().empty());
}

TEST(SimSoundServiceTest, AvailabilityCanChange) {
    SimSoundService sounds;
    sounds.setAvailable("Tink", false);
    sounds.setAvailable("Chime", true);

    EXPECT_FALSE(sounds.play("Tink"));
    EXPECT_TRUE(sounds.play("Chime"));
    EXPECT_EQ(sounds.playCount(), 1u);

    sounds.clearPlayed();
    EXPECT_EQ(sounds.playCount(), 0u);
}

}  // namespace
}  // namespace parlivox::sim
