// SPDX-License-Identifier: GPL-3.0-or-later
#include "permissions/AccessibilityManager.h"

#include "backends/sim/SimAccessibility.h"
#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

#include <vector>

namespace parlivox {
namespace {

class AccessibilityManagerTest : public ::testing::Test {
protected:
    AccessibilityManagerTest() { accessibility.setTrusted(false); }

    /// Requests the permission and records each completion call with the time it came.
    void request() {
        manager->requestAccessibility([this](bool granted) { answers.push_back({granted, runtime.elapsed()}); });
    }
    /// Makes the process trusted `seconds` from now.
    void grantAfter(double seconds) {
        runtime.asyncAfter(seconds, [this] { accessibility.setTrusted(true); });
    }

    struct Answer {
        bool granted;
        double at;
    };

    runtime::VirtualRuntime runtime;
    sim::SimAccessibility accessibility{[](std::int32_t) { return nullptr; }, [] { return nullptr; }};
    std::shared_ptr<AccessibilityManager> manager = AccessibilityManager::create(accessibility, runtime);
    std::vector<Answer> answers;
};

TEST_F(AccessibilityManagerTest, AlreadyTrustedAnswersAtOnceWithoutPromptOrPoll) {
    accessibility.setTrusted(true);

    request();

    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].granted);
    EXPECT_FALSE(manager->isPolling());
    EXPECT_FALSE(runtime.hasPending());
    EXPECT_EQ(accessibility.promptCount(), 0u);
}

TEST_F(AccessibilityManagerTest, PromptsOnceThenAnswersAtTheFirstTickAfterTheGrant) {
    grantAfter(3.5);

    request();
    EXPECT_EQ(accessibility.promptCount(), 1u);
    runtime.advance(3.9);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(manager->isPolling());
    runtime.advance(10.0);

    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].granted);
    EXPECT_DOUBLE_EQ(answers[0].at, 4.0);
    EXPECT_FALSE(manager->isPolling());
    EXPECT_EQ(accessibility.promptCount(), 1u);
}

TEST_F(AccessibilityManagerTest, AGrantBeforeTheFirstTickIsSeenOneSecondAfterTheRequest) {
    grantAfter(0.2);

    request();
    runtime.advance(5.0);

    ASSERT_EQ(answers.size(), 1u);
    EXPECT_DOUBLE_EQ(answers[0].at, 1.0);
}

TEST_F(AccessibilityManagerTest, NeverGrantedKeepsPollingAndNeverAnswers) {
    request();
    runtime.advance(600.0);

    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(manager->isPolling());
    EXPECT_EQ(accessibility.promptCount(), 1u);
}

TEST_F(AccessibilityManagerTest, DestroyedWhilePollingNeverAnswers) {
    grantAfter(2.5);
    request();
    runtime.advance(1.5);

    manager.reset();
    runtime.advance(10.0);

    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(runtime.hasPending());
}

}  // namespace
}  // namespace parlivox
