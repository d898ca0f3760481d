// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/DesktopSession.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace parlivox::shell {
namespace {

using Desktop = DesktopSession::Desktop;
using Server = DesktopSession::Server;

struct SessionCase {
    const char* name;
    std::map<std::string, std::string> environment;
    Desktop desktop;
    Server server;
    std::string description;
};

void PrintTo(const SessionCase& session, std::ostream* out) { *out << session.name; }

class DesktopSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(DesktopSessionTest, TellsTheDesktopFromItsEnvironment) {
    const auto& environment = GetParam().environment;
    const auto session = DesktopSession::detect([&](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    });
    EXPECT_EQ(session.desktop, GetParam().desktop);
    EXPECT_EQ(session.server, GetParam().server);
    EXPECT_EQ(session.description(), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopSession, DesktopSessionTest,
    ::testing::Values(
        SessionCase{"KdeWayland",
                    {{"XDG_CURRENT_DESKTOP", "KDE"}, {"XDG_SESSION_TYPE", "wayland"}},
                    Desktop::kde,
                    Server::wayland,
                    "KDE Plasma (Wayland)"},
        SessionCase{"KdeX11",
                    {{"XDG_CURRENT_DESKTOP", "KDE"}, {"DISPLAY", ":0"}},
                    Desktop::kde,
                    Server::x11,
                    "KDE Plasma (X11)"},
        SessionCase{"UbuntusGnome",
                    {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
                    Desktop::gnome,
                    Server::wayland,
                    "GNOME (Wayland)"},
        SessionCase{"SwayNamed",
                    {{"XDG_CURRENT_DESKTOP", "sway"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    Desktop::sway,
                    Server::wayland,
                    "sway"},
        SessionCase{"SwayStartedByHand",
                    {{"SWAYSOCK", "/run/user/1000/sway.sock"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    Desktop::sway,
                    Server::wayland,
                    "sway"},
        SessionCase{"Hyprland",
                    {{"XDG_CURRENT_DESKTOP", "Hyprland"}, {"XDG_SESSION_TYPE", "wayland"}},
                    Desktop::hyprland,
                    Server::wayland,
                    "Hyprland"},
        SessionCase{"HyprlandStartedByHand",
                    {{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    Desktop::hyprland,
                    Server::wayland,
                    "Hyprland"},
        SessionCase{"Xfce",
                    {{"XDG_CURRENT_DESKTOP", "XFCE"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
                    Desktop::other,
                    Server::x11,
                    "XFCE (X11)"},
        SessionCase{"BareX", {{"DISPLAY", ":0"}}, Desktop::other, Server::x11, "X11"},
        SessionCase{"AnotherCompositor",
                    {{"XDG_CURRENT_DESKTOP", "river"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    Desktop::other,
                    Server::wayland,
                    "river (Wayland)"},
        SessionCase{"EmptyValuesCountAsUnset",
                    {{"XDG_CURRENT_DESKTOP", ""}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}},
                    Desktop::other,
                    Server::none,
                    ""},
        SessionCase{"NoSession", {}, Desktop::other, Server::none, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parlivox::shell
