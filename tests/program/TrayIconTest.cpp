// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/Xcb.h"
#include "support/desktop/ProgramOnDesktop.h"
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TrayHost.h"
#include "tools/xsession/XConnection.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using test::outputOf;

/// The pixels of the icon as the screen shows it that stand out from the panel around it.
struct Glyph {
    int pixels = 0;
    /// Their mean lightness, 0 to 255.
    int lightness = 0;
};

Glyph glyphAt(xsession::XConnection& connection, const xsession::Rectangle& frame) {
    auto* x = connection.get();
    const auto image = x11::own(xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), static_cast<std::int16_t>(frame.x),
                      static_cast<std::int16_t>(frame.y), static_cast<std::uint16_t>(frame.width),
                      static_cast<std::uint16_t>(frame.height), ~0u),
        nullptr));
    if (!image || image->depth != 24) return {};
    const auto* data = xcb_get_image_data(image.get());
    const int count = frame.width * frame.height;
    auto lightnessAt = [&](int i) { return (data[4 * i] + data[4 * i + 1] + data[4 * i + 2]) / 3; };
    // The panel's colour shows in the corner.
    const int panel = lightnessAt(0);
    Glyph glyph;
    long total = 0;
    for (int i = 0; i < count; ++i) {
        const int lightness = lightnessAt(i);
        if (std::abs(lightness - panel) < 80) continue;
        ++glyph.pixels;
        total += lightness;
    }
    if (glyph.pixels > 0) glyph.lightness = static_cast<int>(total / glyph.pixels);
    return glyph;
}

struct PanelCase {
    const char* name;
    xsession::TrayPanel panel;
    bool lightIcon;
};

TEST(ParlivoxTrayIcon, ItIsDarkOnALightPanelAndLightOnADarkPanelThatSaysSo) {
    for (const auto& [name, panel, lightIcon] :
         {PanelCase{"light panel", {.background = 0xdededc}, false},
          PanelCase{"dark panel announcing a light colour", {.background = 0x2e3436, .foreground = 0xf6f5f4}, true},
          PanelCase{"light panel announcing a dark colour", {.background = 0xdededc, .foreground = 0x2e3436}, false}}) {
        xsession::ConfigHome config;
        xsession::PrivateDesktop session({.windowManager = false});
        xsession::TrayHost tray(session, panel);
        auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH}, config.withoutWelcomeWindow());
        const auto icon = tray.waitForIcon("parlivox", 10s);
        ASSERT_TRUE(icon) << name << "\n" << outputOf(parlivox);
        xsession::XConnection screen(session.display());

        Glyph glyph;
        // Drawn once docked: a picture of two arrows and a line takes a good part of the icon.
        const bool drawn = xsession::waitUntil(
            [&] { return (glyph = glyphAt(screen, icon->frame)).pixels > icon->frame.width * icon->frame.height / 8; },
            10s);
        ASSERT_TRUE(drawn) << name << ": " << glyph.pixels << " pixels stand out";
        EXPECT_EQ(glyph.lightness > 128, lightIcon) << name << ": lightness " << glyph.lightness;
    }
}

}  // namespace
}  // namespace parlivox
