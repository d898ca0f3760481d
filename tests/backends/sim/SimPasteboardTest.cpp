// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimPasteboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::sim {
namespace {

TEST(SimPasteboardTest, StringSeesOnlyPlainText) {
    SimPasteboard pasteboard;
    EXPECT_EQ(pasteboard.string(), std::nullopt);

    pasteboard.setData(SimPasteboard::richTextType, "{\\rtf1 bold}");
    pasteboard.setData(SimPasteboard::imageType, "PNG");
    EXPECT_EQ(pasteboard.string(), std::nullopt);

    pasteboard.setString("plain");
    EXPECT_EQ(pasteboard.string(), "plain");
    EXPECT_EQ(pasteboard.types(),
              (std::vector<std::string>{SimPasteboard::imageType, platform::Pasteboard::plainTextType,
                                        SimPasteboard::richTextType}));
}

TEST(SimPasteboardTest, ClearRemovesEverything) {
    SimPasteboard pasteboard;
    pasteboard.setString("plain");
    pasteboard.setData(SimPasteboard::imageType, "PNG");

    pasteboard.clearContents();

    EXPECT_TRUE(pasteboard.isEmpty());
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    EXPECT_FALSE(pasteboard.hasType(SimPasteboard::imageType));
}

TEST(SimPasteboardTest, PutImageLeavesOnlyTheImage) {
    SimPasteboard pasteboard;
    pasteboard.setString("plain");

    pasteboard.putImage("PNGBYTES");

    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{SimPasteboard::imageType});
    EXPECT_EQ(pasteboard.data(SimPasteboard::imageType), "PNGBYTES");
}

TEST(SimPasteboardTest, SetContentsReplacesTheWhole) {
    SimPasteboard pasteboard;
    pasteboard.setString("now");
    pasteboard.setData(SimPasteboard::richTextType, "{\\rtf1 now}");
    const platform::Pasteboard::Contents saved{{SimPasteboard::imageType, "PNG"},
                                               {platform::Pasteboard::plainTextType, "then"}};

    pasteboard.setContents(saved);

    EXPECT_EQ(pasteboard.contents(), saved);
    EXPECT_FALSE(pasteboard.hasType(SimPasteboard::richTextType));
}

TEST(SimPasteboardTest, EveryChangeCounts) {
    SimPasteboard pasteboard;
    const auto start = pasteboard.changeCount();

    pasteboard.clearContents();
    pasteboard.setString("a");
    pasteboard.setContents({});

    EXPECT_EQ(pasteboard.changeCount(), start + 3);
}

}  // namespace
}  // namespace parlivox::sim
