// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace parlivox {
namespace {

std::uint32_t little(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

/// The sound the build made and the program installs.
TEST(SwitchSound, AShortQuietMonoWaveThatStartsAndEndsInSilence) {
    std::ifstream file(std::filesystem::path(PARLIVOX_SHARE_DIR) / "parlivox" / "switch.wav", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(little(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(little(bytes, 20, 2), 1u);      // PCM
    EXPECT_EQ(little(bytes, 22, 2), 1u);      // mono
    EXPECT_EQ(little(bytes, 24, 4), 44100u);  // samples a second
    EXPECT_EQ(little(bytes, 34, 2), 16u);     // bits a sample
    ASSERT_EQ(bytes.substr(36, 4), "data");
    const auto dataBytes = little(bytes, 40, 4);
    ASSERT_EQ(dataBytes, bytes.size() - 44);

    std::vector<int> samples;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>(little(bytes, at, 2)));
    const double seconds = samples.size() / 44100.0;
    EXPECT_GE(seconds, 0.05);
    EXPECT_LE(seconds, 0.2);
    int peak = 0;
    for (const int sample : samples) peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 32767 / 10);
    EXPECT_LT(peak, 32767 * 6 / 10);  // never clipped, not startling
    EXPECT_LT(std::abs(samples.front()), 200);
    EXPECT_LT(std::abs(samples.back()), 32767 / 100);
}

}  // namespace
}  // namespace parlivox
