// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/Logger.h"

#include "logging/LogEcho.h"

#include "runtime/RealRuntime.h"
#include "runtime/VirtualRuntime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace parlivox {
namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger->setEnabled(true);
        subscription = logger->addObserver([this] { ++changes; });
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : logger->entries()) out.push_back(test::messageOf(e));
        return out;
    }

    runtime::VirtualRuntime rt;
    std::shared_ptr<Logger> logger = Logger::create(rt);
    int changes = 0;
    platform::Subscription subscription;
};

const std::string& sep() { return Logger::separatorLine(); }

TEST_F(LoggerTest, EntryIsTheLocalTimeStampAndTheMessageUnchanged) {
    rt.advance(0.123);  // 09:00:00.123 local time
    logger->log("Buffer: append 'a'");
    logger->log("two\nlines");
    logger->log("");
    rt.runUntilIdle();
    EXPECT_EQ(logger->entries(), (std::vector<std::string>{"[09:00:00.123] Buffer: append 'a'",
                                                           "[09:00:00.123] two\nlines", "[09:00:00.123] "}));
}

TEST_F(LoggerTest, SeparatorIsFortyBoxDrawingLines) {
    EXPECT_EQ(sep().size(), 120u);
    EXPECT_EQ(sep().substr(0, 3), "\u2500");
    EXPECT_EQ(sep().find_first_not_of("\xE2\x94\x80"), std::string::npos);
}

TEST_F(LoggerTest, NothingIsRecordedWhileLoggingIsOff) {
    logger->setEnabled(false);
    for (int i = 0; i < 10; ++i) logger->log("ignored");
    rt.runUntilIdle();
    EXPECT_TRUE(logger->entries().empty());
    EXPECT_FALSE(rt.hasPending());

    // No time was recorded either: the first line much later gets no separator.
    rt.advance(10);
    logger->setEnabled(true);
    logger->log("first");
    rt.runUntilIdle();
    EXPECT_EQ(messages(), (std::vector<std::string>{"first"}));
}

TEST_F(LoggerTest, ABurstIsPublishedInOneChangeOneFlushIntervalAfterItsFirstLine) {
    logger->log("one");
    rt.advance(0.002);
    logger->log("two");
    rt.advance(0.002);
    logger->log("three");
    changes = 0;
    rt.advance(0.045);  // 0.049 s after the first line
    EXPECT_TRUE(logger->entries().empty());
    EXPECT_EQ(changes, 0);
    rt.advance(0.001);
    EXPECT_EQ(messages(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(changes, 1);
}

TEST_F(LoggerTest, ALineAfterAFlushStartsTheNextBurst) {
    logger->log("a");
    rt.advance(0.05);
    ASSERT_EQ(logger->entries().size(), 1u);
    logger->log("b");
    rt.advance(0.049);
    EXPECT_EQ(logger->entries().size(), 1u);
    rt.advance(0.001);
    EXPECT_EQ(messages(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LoggerTest, FlushNowPublishesThePendingLinesAtOnceAndTheTimerThenAddsNothing) {
    changes = 0;
    logger->flushNow();
    EXPECT_EQ(changes, 0) << "nothing pending, nothing announced";

    logger->log("one");
    logger->log("two");
    rt.runReady();
    logger->flushNow();
    EXPECT_EQ(messages(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rt.elapsed(), 0.0);

    rt.advance(Logger::flushInterval);
    EXPECT_EQ(changes, 1) << "the timer found nothing left to publish";
    logger->log("three");
    rt.runUntilIdle();
    EXPECT_EQ(messages(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(LoggerTest, FlushNowKeepsTheOrderOfABatchAlreadyOnItsWayToTheMainThread) {
    logger->log("one");
    rt.runReady();
    // Due with the flush timer and queued after it: the flush step takes "one" next and sends it
    // to the main thread, then "two" reaches the pending queue, then flushNow() runs before
    // "one" is published.
    rt.asyncAfter(Logger::flushInterval, [&] {
        logger->log("two");
        rt.async([&] { logger->flushNow(); });
    });
    rt.runUntilIdle();
    EXPECT_EQ(messages(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(LoggerTest, SeparatorBetweenLinesTwoSecondsOrMoreApart) {
    struct Case {
        double gap;
        bool separated;
    };
    for (const Case& c : {Case{2.0, true}, Case{1.999, false}, Case{7.5, true}, Case{-3.0, false}}) {
        auto log = Logger::create(rt);
        log->setEnabled(true);
        log->log("before");
        if (c.gap >= 0)
            rt.pause(c.gap);
        else
            rt.shiftWallClock(c.gap);
        log->log("after");
        rt.runUntilIdle();
        std::vector<std::string> expected{"before"};
        if (c.separated) expected.push_back(sep());
        expected.push_back("after");
        std::vector<std::string> got;
        for (const auto& e : log->entries()) got.push_back(test::messageOf(e));
        EXPECT_EQ(got, expected) << "gap " << c.gap;
    }
}

TEST_F(LoggerTest, FirstLineAfterReEnablingIsComparedWithTheLastLineRecorded) {
    logger->log("on");
    rt.runUntilIdle();
    logger->setEnabled(false);
    rt.advance(1.0);
    logger->log("while off");
    rt.advance(1.0);
    logger->setEnabled(true);
    logger->log("on again");
    rt.runUntilIdle();
    EXPECT_EQ(messages(), (std::vector<std::string>{"on", sep(), "on again"}));
}

TEST_F(LoggerTest, KeepsTheNewestThousandEntriesAnnouncingAppendAndTrim) {
    for (int i = 0; i < 1005; ++i) logger->log(std::to_string(i));
    changes = 0;
    rt.runUntilIdle();
    ASSERT_EQ(logger->entries().size(), 1000u);
    EXPECT_EQ(test::messageOf(logger->entries().front()), "5");
    EXPECT_EQ(test::messageOf(logger->entries().back()), "1004");
    EXPECT_EQ(changes, 2) << "the append and the trim are two changes";

    for (int i = 0; i < 3; ++i) logger->log("new " + std::to_string(i));
    rt.runUntilIdle();
    ASSERT_EQ(logger->entries().size(), 1000u);
    EXPECT_EQ(test::messageOf(logger->entries().front()), "8");
    EXPECT_EQ(test::messageOf(logger->entries().back()), "new 2");
}

TEST_F(LoggerTest, AMessageLongerThanTheBoundIsCutBeforeACharacterAndSaysHowMuchWasLeftOut) {
    std::string cyrillic;
    for (int i = 0; i < 2100; ++i) cyrillic += "\u044F";  // two bytes each
    struct Case {
        const char* what;
        std::string message;
        std::string kept;
    };
    const std::string limit(Logger::maxMessageBytes, 'a');
    for (const Case& c :
         {Case{"at the bound", limit, limit}, Case{"one byte over", limit + "b", limit + "\u2026 [1 more bytes]"},
          // "x" and 2047 letters fill 4095 bytes; the next letter would end past the bound.
          Case{"a character across the bound", "x" + cyrillic,
               "x" + cyrillic.substr(0, 4094) + "\u2026 [106 more bytes]"},
          Case{"a character ending at the bound", cyrillic, cyrillic.substr(0, 4096) + "\u2026 [104 more bytes]"}}) {
        logger->log(c.message);
        rt.runUntilIdle();
        EXPECT_EQ(messages().back(), c.kept) << c.what;
    }
}

TEST_F(LoggerTest, AThousandHugeMessagesKeepAFewMegabytesAtMost) {
    const std::string huge(64 * 1024, 'x');
    for (std::size_t i = 0; i < Logger::maxEntries + 5; ++i) logger->log(huge);
    rt.runUntilIdle();
    std::size_t bytes = 0;
    for (const auto& entry : logger->entries()) bytes += entry.size();
    EXPECT_EQ(logger->entries().size(), Logger::maxEntries);
    EXPECT_LE(bytes, Logger::maxEntries * (Logger::maxMessageBytes + 64));
}

TEST_F(LoggerTest, ClearDropsPendingLinesAndKeepsLaterOnes) {
    logger->log("published");
    rt.advance(0.05);
    logger->log("pending");
    logger->clear();
    logger->log("after clear");
    rt.runReady();
    EXPECT_TRUE(logger->entries().empty()) << "empty right after the clear task ran";
    rt.runUntilIdle();
    EXPECT_EQ(messages(), (std::vector<std::string>{"after clear"}));
    EXPECT_TRUE(logger->isEnabled());
}

TEST_F(LoggerTest, StampedLinesArePublishedAsTheyAreAfterWhatIsPublishedAndNotWhileOff) {
    logger->log("own");
    rt.runUntilIdle();
    changes = 0;
    const std::string huge(Logger::maxMessageBytes + 3, 'x');

    logger->addStampedLines({"[08:00:00.000] other's", huge});

    EXPECT_EQ(changes, 1) << "published at once, in one change";
    ASSERT_EQ(logger->entries().size(), 3u);
    EXPECT_EQ(test::messageOf(logger->entries()[0]), "own");
    EXPECT_EQ(logger->entries()[1], "[08:00:00.000] other's");
    EXPECT_EQ(logger->entries()[2], std::string(Logger::maxMessageBytes, 'x') + "\u2026 [3 more bytes]");

    logger->setEnabled(false);
    logger->addStampedLines({"[08:00:01.000] while off"});
    EXPECT_EQ(logger->entries().size(), 3u);
}

TEST_F(LoggerTest, AnEchoHandsOnEachPublishedEntryOnceInOrder) {
    logger->log("before the echo");
    rt.runUntilIdle();
    std::vector<std::string> echoed;
    LogEcho echo(*logger, [&](const std::string& entry) { echoed.push_back(test::messageOf(entry)); });

    logger->log("one");
    logger->log("two");
    rt.runUntilIdle();
    logger->addStampedLines({"three"});
    logger->clear();
    rt.runUntilIdle();
    logger->log("four");
    rt.runUntilIdle();

    EXPECT_EQ(echoed, (std::vector<std::string>{"one", "two", "three", "four"}));
}

TEST_F(LoggerTest, EnablingIsAnnounced) {
    changes = 0;
    logger->setEnabled(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(logger->isEnabled());
}

TEST(LoggerThreads, ConcurrentLinesFromManyThreadsAreAllPublishedInEachThreadsOrder) {
    runtime::RealRuntime rt;
    auto logger = Logger::create(rt);
    logger->setEnabled(true);
    constexpr int threads = 8, perThread = 100;
    const auto subscription = logger->addObserver([&] {
        if (logger->entries().size() == threads * perThread) rt.quit();
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) logger->log("t" + std::to_string(t) + " " + std::to_string(i));
        });
    }
    rt.run();
    for (auto& w : workers) w.join();

    const std::regex line(R"(\[\d\d:\d\d:\d\d\.\d{3}\] t(\d) (\d+))");
    std::map<int, int> next;
    for (const auto& entry : logger->entries()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(entry, m, line)) << entry;
        const int t = std::stoi(m[1]), i = std::stoi(m[2]);
        EXPECT_EQ(i, next[t]++) << "thread " << t;
    }
    for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], perThread);
}

}  // namespace
}  // namespace parlivox
