// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SoundPlayer.h"

#include "platform/Platform.h"
#include "settings/AppSettings.h"

namespace parlivox {

void SoundPlayer::playLayoutSwitchSound() {
    if (!AppSettings::shared().playSoundOnSwitch()) return;
    // A missing sound is not an error worth telling anyone about.
    if (auto* sounds = platform::services().sounds) sounds->play(switchSoundName);
}

}  // namespace parlivox
