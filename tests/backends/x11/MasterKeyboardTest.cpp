// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/MasterKeyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace parlivox::x11 {
namespace {

constexpr std::uint8_t keyA = 38, keyB = 56;
constexpr std::uint32_t repeatDelay = 660;  // ms, the server's default

/// Plays raw events and the record's copies, in the order given, and writes down what would be
/// handed on: "a" for a raw key or button handed on, "r38" for a repeat of key 38, "-" for a raw
/// event the master drops. The record's events come a repeat delay apart unless a time is given.
class Player {
public:
    void raw(std::uint8_t keycode, bool pressed) {
        if (!master.rawKey(keycode, pressed)) {
            log += "-";
            return;
        }
        handOn();
    }
    void button() {
        master.rawButton();
        handOn();
    }
    void recorded(std::uint8_t keycode, bool pressed) { recordedAt(keycode, pressed, time += repeatDelay); }
    void recordedAt(std::uint8_t keycode, bool pressed, std::uint32_t at) {
        time = at;
        master.recorded(true, pressed, keycode, at);
    }
    void recordedButton() { master.recorded(false, true, 1, time += repeatDelay); }
    /// Nothing raw came: the repeats that are due go out.
    void idle() { takeRepeats(); }

    MasterKeyboard master;
    std::string log;
    std::uint32_t time = 1000;

private:
    void handOn() {
        takeRepeats();
        master.handOn();
        log += "a";
    }
    void takeRepeats() {
        for (const auto keycode : master.takeRepeats()) log += "r" + std::to_string(keycode);
    }
};

TEST(MasterKeyboard, ASecondPressOfAKeyDownAndTheReleaseOfOneUpAreDropped) {
    Player player;
    player.raw(keyA, true);
    player.raw(keyA, true);  // the same key held on another keyboard
    player.raw(keyA, false);
    player.raw(keyA, false);  // let go there too
    player.raw(keyB, false);  // never pressed
    EXPECT_EQ(player.log, "a-a--");
}

TEST(MasterKeyboard, AKeyDownAtTheStartIsReleasedLater) {
    Player player;
    MasterKeyboard::Keys down;
    down.set(keyA);
    player.master.setInitialKeys(down);
    player.raw(keyA, false);
    player.raw(keyA, true);
    EXPECT_EQ(player.log, "aa");
}

TEST(MasterKeyboard, RepeatsGoOutWhereTheServerMadeThemWhicheverStreamComesFirst) {
    struct Case {
        const char* name;
        std::vector<std::function<void(Player&)>> steps;
        const char* log;
    };
    const auto press = [](std::uint8_t key) { return [key](Player& p) { p.raw(key, true); }; };
    const auto release = [](std::uint8_t key) { return [key](Player& p) { p.raw(key, false); }; };
    const auto copyPress = [](std::uint8_t key) { return [key](Player& p) { p.recorded(key, true); }; };
    const auto copyRelease = [](std::uint8_t key) { return [key](Player& p) { p.recorded(key, false); }; };
    const auto idle = [](Player& p) { p.idle(); };
    // The server's order in each case: A down, two repeats of A, A up, B down.
    const std::vector<Case> cases{
        {"RecordFirst",
         {copyPress(keyA), copyPress(keyA), copyPress(keyA), copyRelease(keyA), copyPress(keyB), press(keyA),
          release(keyA), press(keyB)},
         "ar38r38aa"},
        {"RawFirst",
         {press(keyA), copyPress(keyA), idle, copyPress(keyA), idle, copyPress(keyA), idle, release(keyA),
          copyRelease(keyA), press(keyB), copyPress(keyB)},
         "ar38r38aa"},
        // The copies of the later raw events have come, their raw events not yet: the repeats wait
        // for nothing, and nothing after A's release goes out before it.
        {"RecordAheadOfRaw",
         {press(keyA), copyPress(keyA), copyPress(keyA), copyPress(keyA), copyRelease(keyA), copyPress(keyB), idle,
          release(keyA), press(keyB)},
         "ar38r38aa"},
    };
    for (const auto& c : cases) {
        Player player;
        for (const auto& step : c.steps) step(player);
        EXPECT_EQ(player.log, c.log) << c.name;
    }
}

TEST(MasterKeyboard, TheCopyOfTheNextRawEventTellsThatNoRepeatBeforeItIsStillOnItsWay) {
    MasterKeyboard master;
    ASSERT_TRUE(master.rawKey(keyA, true));
    EXPECT_FALSE(master.hasCopyOfNext());
    master.recorded(true, true, keyA, 1000);
    EXPECT_TRUE(master.hasCopyOfNext());
    EXPECT_TRUE(master.takeRepeats().empty());
    master.handOn();
    master.recorded(true, true, keyA, 1000 + repeatDelay);  // a repeat
    ASSERT_TRUE(master.rawKey(keyA, false));
    EXPECT_FALSE(master.hasCopyOfNext());
    master.recorded(true, false, keyA, 1000 + repeatDelay);
    EXPECT_TRUE(master.hasCopyOfNext());
    EXPECT_EQ(master.takeRepeats(), std::vector<std::uint8_t>{keyA});
}

TEST(MasterKeyboard, ARawEventWhoseCopyNeverCameHoldsUpNothingAfterIt) {
    Player player;
    ASSERT_TRUE(player.master.rawKey(keyA, true));
    player.master.handOnUncopied();
    player.button();
    player.recordedButton();
    player.recorded(keyB, true);  // another program's key, recorded, then its raw event
    player.recorded(keyB, true);  // and its repeat
    player.raw(keyB, true);
    player.idle();
    EXPECT_EQ(player.log, "aar56");
}

TEST(MasterKeyboard, APressInTheRecordSoonAfterTheKeysLastIsNoRepeatButItsNextPress) {
    // A busy server's record can miss a stretch of events, here A's release and B: A's next press
    // then comes while the record still has A down, far sooner than the server repeats a key.
    Player player;
    player.master.setRepeatDelay(repeatDelay);
    player.recordedAt(keyA, true, 1000);
    player.recordedAt(keyA, true, 1005);
    player.recordedAt(keyA, false, 1005);
    for (const auto key : {keyA, keyB, keyA}) {
        player.raw(key, true);
        player.raw(key, false);
    }
    player.idle();
    EXPECT_EQ(player.log, "aaaaaa");

    // One a repeat delay after the press is the server's repeat.
    Player held;
    held.master.setRepeatDelay(repeatDelay);
    held.raw(keyA, true);
    held.recordedAt(keyA, true, 1000);
    held.recordedAt(keyA, true, 1000 + repeatDelay);
    held.recordedAt(keyA, false, 1000 + repeatDelay);
    held.raw(keyA, false);
    EXPECT_EQ(held.log, "ar38a");
}

}  // namespace
}  // namespace parlivox::x11
