// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AddonLogMirror.h"

#include "runtime/VirtualRuntime.h"
#include "support/FakeAddonLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::shell {
namespace {

class AddonLogMirrorTest : public ::testing::Test {
protected:
    runtime::VirtualRuntime runtime;
    std::shared_ptr<Logger> logger = Logger::create(runtime);
    test::FakeAddonLink addon;
};

TEST_F(AddonLogMirrorTest, TheAddonsLinesAreShownFromItsAppearanceOnInOrder) {
    addon.logging = true;
    addon.log("[09:00:00.000] Buffer: append 'g'");
    addon.log("[09:00:00.100] Buffer: append 'h'");
    AddonLogMirror mirror(addon, *logger);
    EXPECT_TRUE(logger->entries().empty()) << "nothing before the addon is there";

    addon.appear();
    addon.log("[09:00:01.000] Conversion: 'gh' -> 'пр'");

    EXPECT_TRUE(logger->isEnabled()) << "the addon's log is on, and so the program's";
    EXPECT_EQ(logger->entries(),
              (std::vector<std::string>{"[09:00:00.000] Buffer: append 'g'", "[09:00:00.100] Buffer: append 'h'",
                                        "[09:00:01.000] Conversion: 'gh' -> 'пр'"}));
    EXPECT_TRUE(addon.requests.empty());
}

TEST_F(AddonLogMirrorTest, EnableLogSwitchesTheAddonsLogAndTheAddonsSwitchIsShownWithoutAnEcho) {
    addon.present = true;
    AddonLogMirror mirror(addon, *logger);
    EXPECT_FALSE(logger->isEnabled());

    logger->setEnabled(true);
    addon.log("[09:00:00.000] heard");
    logger->setEnabled(false);
    addon.switchLogging(true);  // inside the addon
    addon.switchLogging(false);

    EXPECT_EQ(addon.requests, (std::vector<bool>{true, false}));
    EXPECT_FALSE(logger->isEnabled());
    EXPECT_EQ(logger->entries(), (std::vector<std::string>{"[09:00:00.000] heard"}));
}

TEST_F(AddonLogMirrorTest, AProgramLoggingFromTheStartTurnsTheAddonsLogOnWhenItAppears) {
    logger->setEnabled(true);
    AddonLogMirror mirror(addon, *logger);
    EXPECT_TRUE(addon.requests.empty()) << "no addon yet";

    addon.appear();

    EXPECT_EQ(addon.requests, (std::vector<bool>{true}));
    EXPECT_TRUE(addon.logging);
    EXPECT_TRUE(logger->isEnabled());
}

TEST_F(AddonLogMirrorTest, WithoutTheAddonTheProgramsLogIsItsOwn) {
    addon.logging = true;
    AddonLogMirror mirror(addon, *logger);

    logger->setEnabled(true);
    logger->setEnabled(false);
    addon.log("[09:00:00.000] not present");

    EXPECT_TRUE(addon.requests.empty());
    EXPECT_TRUE(logger->entries().empty());
}

}  // namespace
}  // namespace parlivox::shell
