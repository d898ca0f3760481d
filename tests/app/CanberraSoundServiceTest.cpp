#include "app/CanberraSoundService.h"

#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace parlivox::app {
namespace {

const std::filesystem::path sound = std::filesystem::path(PARLIVOX_SHARE_DIR) / "parlivox" / "switch.wav";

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

TEST(CanberraSoundService, PlaysOnItsQueueNotInTheCaller) {
    ASSERT_TRUE(std::filesystem::is_regular_file(sound)) << sound;
    runtime::VirtualRuntime runtime;
    CanberraSoundService sounds({{"Tink", sound}}, runtime);

    EXPECT_TRUE(sounds.play("Tink"));
    EXPECT_EQ(sounds.attempts(), 0u);
    runtime.runUntilIdle();
    EXPECT_EQ(sounds.attempts(), 1u);
}

TEST(CanberraSoundService, WithoutASoundDeviceItIsSilence) {
    // This machine has no sound card: the sound is attempted and nothing is said about it.
    runtime::VirtualRuntime runtime;
    CanberraSoundService sounds({{"Tink", sound}}, runtime);
    StandardErrorCapture errors;

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sounds.play("Tink"));
    runtime.runUntilIdle();

    EXPECT_EQ(sounds.attempts(), 3u);
    EXPECT_EQ(errors.text(), "");
}

TEST(CanberraSoundService, AnUnknownNameOrAMissingFileIsNoSound) {
    runtime::VirtualRuntime runtime;
    CanberraSoundService sounds({{"Tink", sound}, {"Gone", "/nonexistent/gone.wav"}}, runtime);

    EXPECT_FALSE(sounds.play("Basso"));
    EXPECT_FALSE(sounds.play("Gone"));
    runtime.runUntilIdle();

    EXPECT_EQ(sounds.attempts(), 0u);
}

}  // namespace
}  // namespace parlivox::app
