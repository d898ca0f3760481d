// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx-utils/key.h>
#include <fcitx/inputcontext.h>
#include <fcitx/instance.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;

/// An application's text field behind one input context of fcitx5's testfrontend. It types what
/// the input method lets through, applies the commits, deletes and forwarded keys that reach it,
/// records them in order, and reports its text as a toolkit does: on its next turn, only when the
/// test says so, or never (a field without surrounding text).
class TestField {
public:
    enum class Reports { onItsNextTurn, whenTold, never };

    const std::string& text() const { return shown_; }
    /// The cursor and the anchor, in code points as fcitx5 counts them.
    unsigned int cursor() const { return cursor_; }
    fcitx::InputContext& inputContext() const { return *ic_; }
    /// What reached the field from the input method, in order: "commit привет", "delete -1 1",
    /// "key BackSpace" (a forwarded press).
    const std::vector<std::string>& received() const { return received_; }
    void clearReceived() { received_.clear(); }

    /// What the user or the program does to the field without a key: it reports that too.
    void set(std::string_view text, unsigned int cursor, std::optional<unsigned int> anchor = std::nullopt);
    /// Reports the text now, whatever its policy.
    void report();

private:
    friend class AddonInProcess;
    TestField(fcitx::InputContext& ic, Reports reports) : ic_(&ic), reports_(reports) {}

    void typed(const std::string& text);
    void erased();
    void deleteAround(int offset, unsigned int size);
    void changed();
    void reportIfDue();

    fcitx::InputContext* ic_;
    Reports reports_;
    std::u32string text_;
    std::string shown_;
    unsigned int cursor_ = 0;
    unsigned int anchor_ = 0;
    bool unreported_ = false;
    std::vector<std::string> received_;
};

/// fcitx5 inside the test's own process, with no display server: its testfrontend module for the
/// input contexts, a stand-in for its keyboard engine that offers keyboard-us and keyboard-ru and
/// lets every key through, and the Parlivox addon from the build, loaded as fcitx5 loads it. The
/// test drives fcitx5's event loop itself, so everything happens on this thread, in order.
/// One for the whole process, as fcitx5 has: the addon's engine starts once in a process. It ends
/// with the process, its threads first.
class AddonInProcess {
public:
    /// Started at the first call, with the addon's engine running; each test opens fields of its
    /// own and begins in keyboard-us.
    static AddonInProcess& shared();
    ~AddonInProcess();
    AddonInProcess(const AddonInProcess&) = delete;
    AddonInProcess& operator=(const AddonInProcess&) = delete;

    fcitx::Instance& instance() { return *instance_; }

    struct FieldOptions {
        std::string program = "editor";
        std::string text;
        TestField::Reports reports = TestField::Reports::onItsNextTurn;
        /// More capabilities: Password, Sensitive...
        fcitx::CapabilityFlags capabilities{0};
    };
    /// A field of a new input context, focused.
    TestField& openField(FieldOptions options);
    void focus(TestField& field);
    TestField& focused() { return *focused_; }

    /// Types `text` on the focused field, key by key, in its input method's layout.
    void type(std::string_view text, std::chrono::milliseconds interval = 5ms);
    /// Presses the keys that type `text` in `layout` ("us", "ru"), whatever the input method: what
    /// a user's fingers do.
    void keys(std::string_view layout, std::string_view text, std::chrono::milliseconds interval = 5ms);
    void pressKey(const fcitx::Key& key);
    void releaseKey(const fcitx::Key& key);
    void tapShift(std::chrono::milliseconds hold = 30ms);
    void doubleShift();
    /// The focused input context's input method: "keyboard-us", "keyboard-ru".
    std::string inputMethod();
    void selectInputMethod(const std::string& name);

    /// Runs fcitx5's loop until `done`, at most `limit`; whether `done` came.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);
    void runFor(std::chrono::milliseconds duration);
    /// The lines fcitx5 logged, the engine's among them ("DoubleShift: ..."), without their stamps.
    std::vector<std::string> log() const;
    std::size_t logSize() const;
    /// Waits for a line that contains `text`, logged at `from` or later.
    bool waitForLog(std::string_view text, std::size_t from = 0, std::chrono::milliseconds limit = 5s);
    /// Waits until the engine's conversion started at log line `from` has ended.
    bool waitForConversionEnd(std::size_t from, std::chrono::milliseconds limit = 5s);

private:
    class LogLines;
    AddonInProcess();
    void send(const fcitx::Key& key, bool isRelease);
    void heard(const std::string& line);
    TestField* fieldOf(fcitx::InputContext* ic);

    std::unique_ptr<LogLines> logLines_;
    std::unique_ptr<fcitx::Instance> instance_;
    std::vector<std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>>> watchers_;
    std::vector<std::unique_ptr<TestField>> fields_;
    TestField* focused_ = nullptr;
    bool shifted_ = false;
};

}  // namespace parlivox::fcitx5::testing
