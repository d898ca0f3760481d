// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimWorkspace.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace parlivox::sim {
namespace {

class SimWorkspaceTest : public ::testing::Test {
protected:
    SimWorkspaceTest() { runtime.runUntilIdle(); }
    ~SimWorkspaceTest() override { runtime.runUntilIdle(); }

    runtime::VirtualRuntime& runtime = test::virtualRuntime();
    SimWorkspace workspace{runtime};
};

TEST_F(SimWorkspaceTest, TheFirstApplicationLaunchedIsFrontmost) {
    EXPECT_FALSE(workspace.frontmostApplication());
    auto& editor = workspace.launch("Editor");
    auto& terminal = workspace.launch("Terminal");

    auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->localizedName, "Editor");
    EXPECT_EQ(front->processIdentifier, editor.processIdentifier());
    EXPECT_NE(editor.processIdentifier(), terminal.processIdentifier());
    EXPECT_EQ(workspace.application(terminal.processIdentifier()), &terminal);
    EXPECT_EQ(workspace.applicationNamed("Terminal"), &terminal);
    EXPECT_EQ(workspace.application(1), nullptr);
}

TEST_F(SimWorkspaceTest, ActivationIsAnnouncedOnTheMainQueue) {
    workspace.launch("Editor");
    auto& terminal = workspace.launch("Terminal");
    int told = 0;
    const auto subscription = workspace.addActivationObserver([&] {
        ++told;
        EXPECT_EQ(workspace.frontmost(), &terminal);
    });

    workspace.activate(terminal);
    EXPECT_EQ(workspace.frontmost(), &terminal);
    EXPECT_EQ(told, 0);
    runtime.runReady();
    EXPECT_EQ(told, 1);

    // Already in front: nothing changes, nobody is told.
    workspace.activate(terminal);
    runtime.runReady();
    EXPECT_EQ(told, 1);
}

TEST_F(SimWorkspaceTest, AnObserverWhoseSubscriptionEndedIsNotTold) {
    auto& editor = workspace.launch("Editor");
    auto& terminal = workspace.launch("Terminal");
    std::vector<int> told;
    platform::Subscription second;
    const auto first = workspace.addActivationObserver([&] {
        told.push_back(1);
        second.reset();
    });
    second = workspace.addActivationObserver([&] { told.push_back(2); });
    auto third = workspace.addActivationObserver([&] { told.push_back(3); });

    workspace.activate(terminal);
    third.reset();
    runtime.runReady();
    workspace.activate(editor);
    runtime.runReady();

    EXPECT_EQ(told, (std::vector<int>{1, 1}));
    EXPECT_EQ(workspace.activationObserverCount(), 1u);
}

TEST_F(SimWorkspaceTest, TerminatingTheFrontmostLeavesNoneInFront) {
    auto& editor = workspace.launch("Editor");
    const auto pid = editor.processIdentifier();
    workspace.terminate(editor);
    EXPECT_FALSE(workspace.frontmostApplication());
    EXPECT_EQ(workspace.application(pid), nullptr);
}

TEST_F(SimWorkspaceTest, AnnouncementsOfAWorkspaceThatIsGoneDoNothing) {
    bool told = false;
    {
        SimWorkspace doomed(runtime);
        doomed.launch("Editor");
        auto& other = doomed.launch("Other");
        const auto subscription = doomed.addActivationObserver([&] { told = true; });
        doomed.activate(other);
    }
    runtime.runReady();
    EXPECT_FALSE(told);
}

}  // namespace
}  // namespace parlivox::sim
