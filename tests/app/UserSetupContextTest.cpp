// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UserSetupContext.h"

#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/SessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace parlivox::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(UserSetupContext, RunsAProgramAndWaitsForItsEndOnlyAMoment) {
    EXPECT_TRUE(UserSetupContext::run({"true"}));
    EXPECT_FALSE(UserSetupContext::run({"false"}));
    EXPECT_FALSE(UserSetupContext::run({"parlivox-no-such-program"}));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(UserSetupContext::run({"sleep", "30"}, 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // A program that leaves a child in the background, as fcitx5 -d does, is waited for alone.
    EXPECT_TRUE(UserSetupContext::run({"sh", "-c", "sleep 30 & exit 0"}, 3s));
}

TEST(UserSetupContext, AsksTheBusItIsGivenWhoOwnsAName) {
    xsession::SessionBus bus({});
    const auto address = QString::fromStdString(bus.address());
    {
        auto owner = QDBusConnection::connectToBus(address, QStringLiteral("test-owner"));
        ASSERT_TRUE(owner.isConnected());
        ASSERT_TRUE(owner.registerService(QStringLiteral("io.github.parlivox.SetupTest")));

        EXPECT_EQ(UserSetupContext::busOwner(bus.address(), "io.github.parlivox.SetupTest"), ::getpid());
        EXPECT_EQ(UserSetupContext::busOwner(bus.address(), "org.fcitx.Fcitx5"), std::nullopt);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("test-owner"));
    EXPECT_EQ(UserSetupContext::busOwner("unix:path=/nonexistent/parlivox-bus", "org.fcitx.Fcitx5"), std::nullopt);
}

TEST(UserSetupContext, ReadsTheXServersLayoutsFromItsKeymap) {
    xsession::PrivateDesktop desktop({.layouts = "us,ru,ua", .variants = ",phonetic,", .windowManager = false});

    EXPECT_EQ(UserSetupContext::xkbLayouts(desktop.display()),
              (std::pair<std::string, std::string>{"us,ru,ua", ",phonetic,"}));
    EXPECT_EQ(UserSetupContext::xkbLayouts(":9999"), std::nullopt);
}

TEST(UserSetupContext, ReadsGnomesInputSourcesThroughGSettings) {
    // GSettings chooses its store once, at its first use in the process: this test's.
    const fs::path config = ::testing::TempDir() + "parlivox-gsettings-" + std::to_string(::getpid());
    fs::create_directories(config / "glib-2.0" / "settings");
    std::ofstream(config / "glib-2.0" / "settings" / "keyfile")
        << "[org/gnome/desktop/input-sources]\nsources=[('xkb', 'us'), ('ibus', 'mozc-jp'), ('xkb', 'ru+phonetic')]\n";
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const auto sources = UserSetupContext::gnomeInputSources();

    EXPECT_EQ(sources, (std::vector<std::pair<std::string, std::string>>{
                           {"xkb", "us"}, {"ibus", "mozc-jp"}, {"xkb", "ru+phonetic"}}));
    unsetenv("GSETTINGS_BACKEND");
    fs::remove_all(config);
}

}  // namespace
}  // namespace parlivox::app
