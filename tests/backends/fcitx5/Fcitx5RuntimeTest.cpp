// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5Runtime.h"
#include "backends/fcitx5/SettingsFileWatcher.h"
#include "support/fcitx5/LoopWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::fcitx5 {
namespace {

using namespace std::chrono_literals;

using testing::runUntil;

TEST(Fcitx5RuntimeTest, MainQueueTasksRunOnTheLoopInOrderFromAnyThread) {
    fcitx::EventLoop loop;
    Fcitx5Runtime runtime(loop);
    std::vector<int> order;
    bool done = false;
    runtime.async([&] { order.push_back(1); });
    auto queue = runtime.serialQueue("test");
    queue->async([&] {
        // From the queue's own thread: handed to the main thread, behind what is there.
        runtime.async([&] {
            EXPECT_TRUE(runtime.isMainThread());
            order.push_back(2);
        });
        runtime.async([&] {
            order.push_back(3);
            done = true;
        });
    });
    ASSERT_TRUE(runUntil(loop, [&] { return done; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Fcitx5RuntimeTest, DelayedTasksAndTimersKeepTheirTimeAndLeaveNothingBehind) {
    fcitx::EventLoop loop;
    Fcitx5Runtime runtime(loop);
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration waited{};
    int ticks = 0;
    bool cancelledRan = false;
    bool done = false;
    runtime.asyncAfter(0.05, [&] { waited = std::chrono::steady_clock::now() - start; });
    auto cancelled = runtime.scheduleTimer(0.02, false, [&] { cancelledRan = true; });
    cancelled->invalidate();
    std::shared_ptr<runtime::Timer> repeating;
    repeating = runtime.scheduleTimer(0.01, true, [&] {
        if (++ticks == 3) {
            repeating->invalidate();
            runtime.asyncAfter(0.06, [&] { done = true; });
        }
    });
    ASSERT_TRUE(runUntil(loop, [&] { return done; }));
    EXPECT_GE(waited, 50ms);
    // Far from "a quarter second later", sd-event's default accuracy.
    EXPECT_LT(waited, 200ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(repeating->isValid());
    // An idle runtime keeps no timed event on the loop: nothing wakes it.
    EXPECT_EQ(runtime.pendingTimedTasks(), 0u);
}

TEST(SettingsFileWatcherTest, TellsWhenTheFileIsWrittenReplacedOrItsDirectoryMade) {
    fcitx::EventLoop loop;
    const auto home = std::filesystem::temp_directory_path() / ("parlivox-watch-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto file = home / "parlivox" / "parlivox.conf";
    // Each change, once told, makes the next one: a change not told stops the chain.
    const std::vector<std::function<void()>> changes{
        // The directory does not exist yet: its parent tells when it comes.
        [&] {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "[General]\nplaySoundOnSwitch=false\n";
        },
        [&] { std::ofstream(file) << "[General]\nplaySoundOnSwitch=true\n"; },
        // QSettings writes a new file and renames it over the old one.
        [&] {
            std::ofstream(home / "parlivox" / "parlivox.conf.new") << "[General]\n";
            std::filesystem::rename(home / "parlivox" / "parlivox.conf.new", file);
        },
    };
    std::size_t told = 0;
    SettingsFileWatcher watcher(loop, file, [&] {
        if (++told < changes.size()) changes[told]();
    });
    changes.front()();
    EXPECT_TRUE(runUntil(loop, [&] { return told >= changes.size(); }));
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace parlivox::fcitx5
