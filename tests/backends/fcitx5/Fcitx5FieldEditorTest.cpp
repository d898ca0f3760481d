// The field editor against an input context of the test's own that records what reaches it and
// reports its text only when told: how a Wayland field is erased, and what waits for the erase.

#include "backends/fcitx5/Fcitx5FieldEditor.h"
#include "platform/KeyCodes.h"
#include "runtime/VirtualRuntime.h"
#include "text/Character.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/surroundingtext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::fcitx5 {
namespace {

namespace K = platform::KeyCodes;

class Field final : public fcitx::InputContext {
public:
    Field(fcitx::InputContextManager& manager, const char* frontend, const std::string& text)
        : InputContext(manager, "test"), frontend_(frontend) {
        created();
        setCapabilityFlags(fcitx::CapabilityFlag::SurroundingText);
        report(text);
    }
    ~Field() override { destroy(); }

    const char* frontend() const override { return frontend_; }

    /// The field says what it shows, all of it before the cursor.
    void report(const std::string& text) {
        const auto length = static_cast<unsigned int>(fcitx::utf8::length(text));
        surroundingText().setText(text, length, length);
    }

    std::vector<std::string> received;

protected:
    void commitStringImpl(const std::string& text) override { received.push_back("commit " + text); }
    void deleteSurroundingTextImpl(int offset, unsigned int size) override {
        received.push_back("delete " + std::to_string(offset) + " " + std::to_string(size));
    }
    void forwardKeyImpl(const fcitx::ForwardKeyEvent& event) override {
        if (!event.isRelease()) received.push_back("key " + event.rawKey().toString());
    }
    void updatePreeditImpl() override {}

private:
    const char* frontend_;
};

class Fcitx5FieldEditorTest : public ::testing::Test {
protected:
    void apply(std::initializer_list<platform::Event> events) {
        for (const auto& event : events) editor_.apply(event);
    }
    static platform::Event erase() { return platform::Event(platform::keyDown, K::deleteKey); }
    static platform::Event typed(const std::string& text) {
        platform::Event event(platform::keyDown, K::a);
        event.setUnicodeString(text::toUtf16(text));
        return event;
    }

    fcitx::InputContextManager manager_;
    runtime::VirtualRuntime runtime_;
    Fcitx5Pasteboard pasteboard_;
    Fcitx5FieldEditor editor_{runtime_, pasteboard_};
};

TEST_F(Fcitx5FieldEditorTest, AFieldOverTheBusIsErasedAndTypedAtOnce) {
    Field field(manager_, "dbus", "hello привет");
    editor_.setTarget(&field);
    apply({erase(), erase(), typed("g")});
    EXPECT_EQ(field.received, (std::vector<std::string>{"delete -1 1", "delete -1 1", "commit g"}));
}

TEST_F(Fcitx5FieldEditorTest, AWaylandFieldIsErasedWithKeysAndTheTextWaitsUntilItShowsTheErase) {
    for (const char* frontend : {"wayland_v2", "wayland"}) {
        Field field(manager_, frontend, "hello при");
        editor_.setTarget(&field);
        // As a conversion does: the field reports its text only later.
        editor_.beginEdits();
        bool after = false;
        apply({erase(), erase(), erase(), typed("g"), typed("h")});
        editor_.afterEdits([&] { after = true; });
        EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace", "key BackSpace", "key BackSpace"}))
            << frontend;
        // Halfway there: still waiting.
        field.report("hello п");
        editor_.fieldReported(field);
        EXPECT_EQ(field.received.size(), 3u) << frontend;
        EXPECT_FALSE(after);
        field.report("hello ");
        editor_.fieldReported(field);
        EXPECT_EQ(field.received,
                  (std::vector<std::string>{"key BackSpace", "key BackSpace", "key BackSpace", "commit g", "commit h"}))
            << frontend;
        EXPECT_TRUE(after) << frontend;
        editor_.endEdits();
        editor_.setTarget(nullptr);
    }
}

TEST_F(Fcitx5FieldEditorTest, AWaylandFieldThatNeverShowsTheEraseGetsTheTextAfterTheWaitLimit) {
    Field field(manager_, "wayland_v2", "hello при");
    editor_.setTarget(&field);
    editor_.beginEdits();
    apply({erase(), typed("x")});
    runtime_.advance(Fcitx5FieldEditor::erasedWaitLimit * 0.9);
    EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace"}));
    runtime_.advance(Fcitx5FieldEditor::erasedWaitLimit * 0.2);
    EXPECT_EQ(field.received, (std::vector<std::string>{"key BackSpace", "commit x"}));
}

}  // namespace
}  // namespace parlivox::fcitx5
