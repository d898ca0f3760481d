// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/ClipboardManager.h"

#include "backends/sim/SimApplication.h"
#include "backends/sim/SimEventSystem.h"
#include "backends/sim/SimPasteboard.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {
namespace {

/// Keyboard events made while the user still holds Shift: the HID state hands them the Shift flag.
class ShiftHeldEvents final : public platform::EventSystem {
public:
    explicit ShiftHeldEvents(sim::SimEventSystem& inner) : inner_(inner) {}

    std::shared_ptr<platform::EventTap> createTap(platform::TapPlacement placement, platform::TapOptions options,
                                                  std::uint64_t mask, platform::TapCallback callback) override {
        return inner_.createTap(placement, options, mask, std::move(callback));
    }
    std::shared_ptr<platform::RunLoopSource> createRunLoopSource(
        const std::shared_ptr<platform::EventTap>& tap) override {
        return inner_.createRunLoopSource(tap);
    }
    void addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override {
        inner_.addToMainLoop(source);
    }
    void removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override {
        inner_.removeFromMainLoop(source);
    }
    std::unique_ptr<platform::Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override {
        auto event = inner_.createKeyboardEvent(keyCode, keyDown);
        if (event) event->setFlags(event->flags() | platform::EventFlags::shift);
        return event;
    }
    bool post(const platform::Event& event) override { return inner_.post(event); }
    void holdUserInput(std::function<void()> whenHeld) override { inner_.holdUserInput(std::move(whenHeld)); }
    void releaseUserInput() override { inner_.releaseUserInput(); }

private:
    sim::SimEventSystem& inner_;
};

class ClipboardManagerTest : public ::testing::Test {
protected:
    ClipboardManagerTest() { install(events); }

    void install(platform::EventSystem& eventSystem) {
        scoped.reset();
        platform::Services installed;
        installed.events = &eventSystem;
        installed.pasteboard = &pasteboard;
        scoped.emplace(installed);
    }

    /// Seconds of virtual time since `start`.
    double secondsSince(runtime::WallTime start) const { return runtime::secondsBetween(start, virtualTime.now()); }

    runtime::VirtualRuntime& virtualTime = test::virtualRuntime();
    sim::SimPasteboard pasteboard;
    sim::SimEventSystem events;
    std::optional<platform::ScopedServices> scoped;
    const ClipboardManager& clipboard = ClipboardManager::shared();
};

TEST_F(ClipboardManagerTest, SharedIsOneInstance) { EXPECT_EQ(&ClipboardManager::shared(), &clipboard); }

TEST_F(ClipboardManagerTest, ImageOnlyPasteboardHasNoTextAndAWriteRemovesTheImage) {
    pasteboard.putImage();

    EXPECT_EQ(clipboard.readText(), std::nullopt);
    clipboard.writeText("hello");

    EXPECT_EQ(clipboard.readText(), "hello");
    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{platform::Pasteboard::plainTextType});
}

TEST_F(ClipboardManagerTest, WriteReplacesEveryOtherType) {
    pasteboard.setString("old");
    pasteboard.setData(sim::SimPasteboard::richTextType, "{\\rtf1 old}");

    clipboard.writeText("new");

    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{platform::Pasteboard::plainTextType});
    EXPECT_EQ(clipboard.readText(), "new");
}

TEST_F(ClipboardManagerTest, EmptyStringIsWrittenAsPresentText) {
    pasteboard.setString("before");

    clipboard.writeText("");

    EXPECT_EQ(clipboard.readText(), std::optional<std::string>(""));
}

TEST_F(ClipboardManagerTest, PasteIsCommandVDownAndUpWithPauses) {
    const auto start = virtualTime.now();

    clipboard.simulatePaste();

    EXPECT_DOUBLE_EQ(secondsSince(start), 0.04);
    const auto posted = events.postedEvents();
    ASSERT_EQ(posted.size(), 2u);
    const std::uint32_t types[] = {platform::keyDown, platform::keyUp};
    for (std::size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& event = posted[i].event;
        EXPECT_EQ(event.type(), types[i]);
        EXPECT_EQ(event.integerValueField(platform::keyboardEventKeycode), platform::KeyCodes::v);
        EXPECT_EQ(event.flags(), platform::EventFlags::command);
        EXPECT_EQ(event.integerValueField(platform::eventSourceUserData), 0);  // no synthetic-event tag
        EXPECT_DOUBLE_EQ(runtime::secondsBetween(start, posted[i].time), 0.02 * static_cast<double>(i));
    }
}

TEST_F(ClipboardManagerTest, CopyUsesTheCKey) {
    clipboard.simulateCopy();

    const auto posted = events.postedEvents();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].event.integerValueField(platform::keyboardEventKeycode), platform::KeyCodes::c);
    EXPECT_EQ(posted[1].event.integerValueField(platform::keyboardEventKeycode), platform::KeyCodes::c);
    EXPECT_EQ(posted[0].event.type(), platform::keyDown);
    EXPECT_EQ(posted[1].event.type(), platform::keyUp);
}

TEST_F(ClipboardManagerTest, PasteCarriesOnlyCommandWhileShiftIsHeld) {
    ShiftHeldEvents shiftHeld(events);
    install(shiftHeld);

    clipboard.simulatePaste();

    const auto posted = events.postedEvents();
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& each : posted) EXPECT_EQ(each.event.flags(), platform::EventFlags::command);
}

TEST_F(ClipboardManagerTest, FailedEventCreationPostsNothingButStillPauses) {
    events.setFailsKeyboardEventCreation(true);
    const auto start = virtualTime.now();

    clipboard.simulateCopy();
    clipboard.simulatePaste();

    EXPECT_TRUE(events.postedEvents().empty());
    EXPECT_DOUBLE_EQ(secondsSince(start), 0.08);
}

TEST_F(ClipboardManagerTest, ApplicationCopiesAndPastesThroughThePostedShortcuts) {
    sim::SimApplication app("Editor", 1001);
    app.setText("hello world");
    app.select(6, 5);
    const auto noKeys = [](std::uint16_t, std::uint32_t, std::uint32_t&) { return std::optional<std::string>(); };
    events.setSink([&](const platform::Event& event) {
        if (event.type() == platform::keyDown) app.handleKeyDown(event, noKeys, pasteboard);
    });

    clipboard.writeText("");
    clipboard.simulateCopy();
    virtualTime.runUntilIdle();
    EXPECT_EQ(clipboard.readText(), "world");

    clipboard.writeText("there");
    clipboard.simulatePaste();
    virtualTime.runUntilIdle();
    EXPECT_EQ(app.text(), "hello there");
}

TEST_F(ClipboardManagerTest, SavedContentsComeBackWholeWithTheImage) {
    pasteboard.putImage("PNGDATA");
    pasteboard.setString("caption");
    pasteboard.setData(sim::SimPasteboard::richTextType, "{\\rtf1 caption}");
    const auto before = pasteboard.contents();

    const auto saved = clipboard.saveContents();
    clipboard.writeText("converted");
    ASSERT_FALSE(pasteboard.hasType(sim::SimPasteboard::imageType));
    ASSERT_TRUE(saved.has_value());
    clipboard.restoreContents(*saved);

    EXPECT_EQ(pasteboard.contents(), before);
    EXPECT_EQ(pasteboard.data(sim::SimPasteboard::imageType), "PNGDATA");
    EXPECT_EQ(clipboard.readText(), "caption");
}

TEST_F(ClipboardManagerTest, EmptyPasteboardSavesNothing) {
    EXPECT_EQ(clipboard.saveContents(), std::nullopt);

    pasteboard.setString("");
    EXPECT_TRUE(clipboard.saveContents().has_value());
}

TEST_F(ClipboardManagerTest, RestoreReplacesWhatIsThere) {
    pasteboard.putImage("PNG");
    const auto saved = clipboard.saveContents();
    ASSERT_TRUE(saved.has_value());
    clipboard.writeText("converted");
    pasteboard.setData(sim::SimPasteboard::richTextType, "{\\rtf1 converted}");

    clipboard.restoreContents(*saved);

    EXPECT_EQ(pasteboard.types(), std::vector<std::string>{sim::SimPasteboard::imageType});
    EXPECT_EQ(clipboard.readText(), std::nullopt);
}

}  // namespace
}  // namespace parlivox
