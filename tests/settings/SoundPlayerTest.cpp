// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SoundPlayer.h"

#include "backends/sim/SimDefaultsStore.h"
#include "backends/sim/SimSoundService.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace parlivox {
namespace {

class SoundPlayerTest : public ::testing::Test {
protected:
    SoundPlayerTest() {
        platform::Services installed;
        installed.defaults = &store;
        installed.sounds = &sounds;
        scoped.emplace(installed);
        wasOn = AppSettings::shared().playSoundOnSwitch();
    }
    ~SoundPlayerTest() override { AppSettings::shared().setPlaySoundOnSwitch(wasOn); }

    sim::SimDefaultsStore store;
    sim::SimSoundService sounds;
    std::optional<platform::ScopedServices> scoped;
    bool wasOn = true;
};

TEST_F(SoundPlayerTest, PlaysTinkWhenTheSettingIsOn) {
    AppSettings::shared().setPlaySoundOnSwitch(true);

    SoundPlayer::playLayoutSwitchSound();

    EXPECT_EQ(sounds.played(), std::vector<std::string>{"Tink"});
}

TEST_F(SoundPlayerTest, PlaysNothingWhenTheSettingIsOff) {
    AppSettings::shared().setPlaySoundOnSwitch(false);

    SoundPlayer::playLayoutSwitchSound();

    EXPECT_TRUE(sounds.played().empty());
}

TEST_F(SoundPlayerTest, AChangedSettingTakesEffectAtTheNextSwitch) {
    AppSettings::shared().setPlaySoundOnSwitch(false);
    SoundPlayer::playLayoutSwitchSound();
    AppSettings::shared().setPlaySoundOnSwitch(true);
    SoundPlayer::playLayoutSwitchSound();

    EXPECT_EQ(sounds.playCount(), 1u);
}

TEST_F(SoundPlayerTest, MissingSoundIsSilentlySkipped) {
    AppSettings::shared().setPlaySoundOnSwitch(true);
    sounds.setAvailable("Tink", false);

    SoundPlayer::playLayoutSwitchSound();

    EXPECT_TRUE(sounds.played().empty());
}

}  // namespace
}  // namespace parlivox
