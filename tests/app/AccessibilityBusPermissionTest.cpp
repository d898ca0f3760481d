// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AccessibilityBusPermission.h"

#include "support/desktop/QtWait.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/SessionBus.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace parlivox::app {
namespace {

using namespace std::chrono_literals;

/// IsEnabled of org.a11y.Status on the bus, as dbus-send reads it: "variant boolean true".
std::optional<std::string> isEnabledOn(const std::string& bus) {
    return xsession::callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
                             {"string:org.a11y.Status", "string:IsEnabled"});
}

TEST(AccessibilityBusPermission, ItIsTheDesktopsAccessibilitySwitchAndTheButtonTurnsItOn) {
    xsession::PrivateDesktop desktop({.windowManager = false, .bus = xsession::Bus::accessibility});
    const std::string bus = desktop.sessionBusAddress();
    // This process's session bus is the desktop's: Qt connects on first use.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    AccessibilityBusPermission permission;
    EXPECT_TRUE(permission.isGranted());

    ASSERT_TRUE(xsession::callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                                  {"string:org.a11y.Status", "string:IsEnabled", "variant:boolean:false"}));
    ASSERT_EQ(isEnabledOn(bus), "variant boolean false");
    EXPECT_FALSE(permission.isGranted());

    permission.openSettings();
    EXPECT_TRUE(test::spinUntil([&] { return isEnabledOn(bus) == "variant boolean true"; }, 10s));
    EXPECT_TRUE(permission.isGranted());
}

}  // namespace
}  // namespace parlivox::app
