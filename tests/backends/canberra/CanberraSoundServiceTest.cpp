// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/canberra/CanberraSoundService.h"

#include "runtime/VirtualRuntime.h"
#include "tools/xsession/Wait.h"

#include <canberra.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::canberra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Attempt = CanberraSoundService::Attempt;

const fs::path sound = fs::path(PARLIVOX_SHARE_DIR) / "parlivox" / "switch.wav";

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Whatever this process writes to standard error meanwhile.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    ~StandardErrorCapture() {
        dup2(saved_, 2);
        close(saved_);
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(stderr);
        std::string all;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) all += static_cast<char>(c);
        return all;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

/// libcanberra on ALSA with a sound device of the test's own, whatever this machine has: a file
/// that receives the samples played ("played"), beside a device that cannot open ("broken").
class CanberraSoundServiceTest : public ::testing::Test {
protected:
    CanberraSoundServiceTest() {
        std::string pattern = ::testing::TempDir() + "sound-XXXXXX";
        directory = mkdtemp(pattern.data());
        std::ofstream(directory / "asound.conf") << "pcm.played {\n"
                                                    "    type file\n"
                                                    "    slave.pcm { type null }\n"
                                                    "    file \""
                                                 << (directory / "played.raw").string()
                                                 << "\"\n"
                                                    "    format raw\n"
                                                    "}\n"
                                                    "pcm.broken { type hw card 99 }\n";
        use("ALSA_CONFIG_PATH", (directory / "asound.conf").string());
        use("CANBERRA_DRIVER", "alsa");
        use("CANBERRA_DEVICE", "played");
    }
    ~CanberraSoundServiceTest() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        fs::remove_all(directory);
    }

    void use(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        if (!saved.count(name)) saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }

    /// The samples of the sound file: what follows its 44-byte header.
    static std::string samplesOf(const fs::path& file) { return contentsOf(file).substr(44); }

    fs::path played() const { return directory / "played.raw"; }

    fs::path directory;
    std::map<std::string, std::optional<std::string>> saved;
    runtime::VirtualRuntime runtime;
};

TEST_F(CanberraSoundServiceTest, PlaysTheFileOnItsQueueNotInTheCaller) {
    ASSERT_TRUE(fs::is_regular_file(sound)) << sound;
    CanberraSoundService sounds({{"Tink", sound}}, runtime);

    EXPECT_TRUE(sounds.play("Tink"));
    EXPECT_TRUE(sounds.attempts().empty());
    EXPECT_FALSE(fs::exists(played()));
    runtime.runUntilIdle();

    EXPECT_EQ(sounds.attempts(), (std::vector<Attempt>{{sound, CA_SUCCESS}}));
    const std::string samples = samplesOf(sound);
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(xsession::waitUntil([&] { return contentsOf(played()) == samples; }, 10s))
        << contentsOf(played()).size() << " bytes played of " << samples.size();
}

TEST_F(CanberraSoundServiceTest, ADeviceThatCannotPlayIsSilenceAndNothingIsSaid) {
    use("CANBERRA_DEVICE", "broken");
    CanberraSoundService sounds({{"Tink", sound}}, runtime);
    StandardErrorCapture errors;

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sounds.play("Tink"));
    runtime.runUntilIdle();

    const auto attempts = sounds.attempts();
    ASSERT_EQ(attempts.size(), 3u);
    for (const auto& attempt : attempts) {
        EXPECT_EQ(attempt.file, sound);
        EXPECT_NE(attempt.result, CA_SUCCESS);
    }
    EXPECT_EQ(errors.text(), "");
}

TEST_F(CanberraSoundServiceTest, AnUnknownNameOrAMissingFileIsNoSound) {
    CanberraSoundService sounds({{"Tink", sound}, {"Gone", "/nonexistent/gone.wav"}}, runtime);

    EXPECT_FALSE(sounds.play("Basso"));
    EXPECT_FALSE(sounds.play("Gone"));
    runtime.runUntilIdle();

    EXPECT_TRUE(sounds.attempts().empty());
}

}  // namespace
}  // namespace parlivox::canberra
