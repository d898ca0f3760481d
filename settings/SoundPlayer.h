// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace parlivox {

/// The short sound after each layout switch, when the user wants it.
class SoundPlayer {
public:
    static constexpr const char* switchSoundName = "Tink";

    /// Starts the switch sound and returns at once, unless `playSoundOnSwitch` is off. Main thread.
    static void playLayoutSwitchSound();
};

}  // namespace parlivox
