// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace parlivox::assets {

/// The short sound after a layout switch: a soft, bright tick of two partials that die away in
/// about 80 ms, synthesised here so that the program ships a sound of its own.
class SwitchSound {
public:
    static constexpr int sampleRate = 44100;
    static constexpr double duration = 0.08;

    /// 16-bit mono samples.
    static std::vector<std::int16_t> samples();
    /// The samples as a RIFF WAVE file.
    static std::string wave();
};

}  // namespace parlivox::assets
