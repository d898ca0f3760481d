// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/PrivateDesktop.h"

#include "support/desktop/OnPrivateDesktop.h"
#include "tools/xsession/XConnection.h"
#include "tools/xsession/XUser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace parlivox::xsession {
namespace {

using test::isGone;

std::filesystem::path socketOf(const std::string& display) { return "/tmp/.X11-unix/X" + display.substr(1); }

/// Which file the path names now (inode and change time), nullopt when none: a server started by a
/// test running in parallel may take the same display, and so the same path, as soon as ours has gone.
std::optional<std::pair<ino_t, std::int64_t>> fileAt(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair{status.st_ino, std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec};
}

std::vector<std::string> fields(const std::string& property) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(property);
    while (std::getline(in, part, '\0')) parts.push_back(part);
    return parts;
}

TEST(PrivateDesktopTest, SetsLayoutsAndStopsEverythingItStarted) {
    pid_t server = 0;
    pid_t sleeper = 0;
    std::filesystem::path socket;
    std::optional<std::pair<ino_t, std::int64_t>> ours;
    {
        PrivateDesktop session;
        server = session.server().pid();
        socket = socketOf(session.display());
        ours = fileAt(socket);
        EXPECT_TRUE(ours);
        sleeper = session.spawn({"sleep", "30"}).pid();

        XUser user(session.display());
        const auto rules = user.rootProperty("_XKB_RULES_NAMES");
        ASSERT_TRUE(rules);
        const auto names = fields(*rules);
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[1], "pc105");
        EXPECT_EQ(names[2], "us,ru");
        EXPECT_FALSE(user.connection().numberProperty(user.connection().root(), "_NET_SUPPORTING_WM_CHECK").empty());
    }
    EXPECT_TRUE(isGone(sleeper, "sleep"));
    EXPECT_TRUE(isGone(server, "Xvfb"));
    EXPECT_NE(fileAt(socket), ours);
}

TEST(PrivateDesktopTest, DesktopsStartedTogetherGetDisplaysOfTheirOwn) {
    PrivateDesktopOptions options;
    options.windowManager = false;
    std::unique_ptr<PrivateDesktop> one;
    std::unique_ptr<PrivateDesktop> other;
    {
        auto first = std::async(std::launch::async, [&] { return std::make_unique<PrivateDesktop>(options); });
        auto second = std::async(std::launch::async, [&] { return std::make_unique<PrivateDesktop>(options); });
        one = first.get();
        other = second.get();
    }  // the threads that started the servers have ended here; the servers must outlive them
    ASSERT_NE(one->display(), other->display());

    XUser oneUser(one->display());
    XUser otherUser(other->display());
    oneUser.lockGroup(1);
    EXPECT_EQ(oneUser.lockedGroup(), 1u);
    EXPECT_EQ(otherUser.lockedGroup(), 0u);
}

TEST(PrivateDesktopTest, ServerArgumentsCanTakeXTestAway) {
    PrivateDesktop session({.serverArguments = {"-extension", "XTEST"}, .windowManager = false});
    // The server answers, and lacks only the extension taken away.
    const auto refusal = testing::ThrowsMessage<x11::X11Error>(
        testing::Eq("the X display \"" + session.display() + "\" has no XTEST extension"));
    EXPECT_THAT([&] { XConnection connection(session.display()); }, refusal);
    EXPECT_THAT([&] { XUser user(session.display()); }, refusal);
}

}  // namespace
}  // namespace parlivox::xsession
