// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/assets/SwitchSound.h"

#include <cmath>
#include <numbers>

namespace parlivox::assets {

namespace {

void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::vector<std::int16_t> SwitchSound::samples() {
    const int count = static_cast<int>(sampleRate * duration);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // A 1.5 ms rise avoids a click; the partials fade with 14 ms and 8 ms time constants.
        const double rise = std::min(1.0, t / 0.0015);
        const double tone = 0.6 * std::exp(-t / 0.014) * std::sin(2 * std::numbers::pi * 2093.0 * t) +
                            0.4 * std::exp(-t / 0.008) * std::sin(2 * std::numbers::pi * 3136.0 * t);
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(0.45 * 32767 * rise * tone));
    }
    return samples;
}

std::string SwitchSound::wave() {
    const auto data = samples();
    const auto dataBytes = static_cast<std::uint32_t>(data.size() * 2);
    std::string out = "RIFF";
    put(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);  // format chunk size
    put(out, 1, 2);   // PCM
    put(out, 1, 2);   // mono
    put(out, sampleRate, 4);
    put(out, sampleRate * 2, 4);  // bytes per second
    put(out, 2, 2);               // bytes per frame
    put(out, 16, 2);              // bits per sample
    out += "data";
    put(out, dataBytes, 4);
    for (const auto sample : data) put(out, static_cast<std::uint16_t>(sample), 2);
    return out;
}

}  // namespace parlivox::assets
