// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/Process.h"
#include "tools/xsession/XConnection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::xsession {

struct TestWindowOptions {
    enum class Field { line, multiline, password };

    Field field = Field::line;
    std::string title = "Parlivox test window";
    std::string text{};
    /// False: the window stays off AT-SPI even while accessibility is on for the others.
    bool accessible = true;
    Environment environment{};
    std::chrono::milliseconds startTimeout = 30s;
};

/// The field's caret and selection, in UTF-16 units; with nothing selected the selection is
/// empty and starts at the caret.
struct FieldCursor {
    long caret = 0;
    long selectionStart = 0;
    long selectionLength = 0;

    bool operator==(const FieldCursor&) const = default;
};

/// A running parlivox-testwindow in a private desktop: its commands, and what its field holds as
/// its window properties tell.
class TestWindowDriver {
public:
    /// Starts the window and waits until its field has the focus and, with a window manager, the
    /// window is the active one; throws when it does not get there.
    TestWindowDriver(PrivateDesktop& desktop, const std::string& program, TestWindowOptions options = {});

    xcb_window_t window() const { return window_; }
    Process& process() { return process_; }

    /// Sends one command and returns the lines of its answer, the last one starting "ok". Throws
    /// with the answer when it is an error, or when none comes in time.
    std::vector<std::string> command(std::string_view line, std::chrono::milliseconds timeout = 10s);

    /// The clipboard's text as this window reads it; nullopt when it holds none.
    std::optional<std::string> clipboardText();

    /// True when the window manager names this window the active one.
    bool isActive();

    /// The field's text as the window last published it; nullopt when it published none.
    std::optional<std::string> text();
    std::optional<FieldCursor> cursor();
    bool waitForText(std::string_view expected, std::chrono::milliseconds timeout = 10s);

private:
    Process& process_;
    xcb_window_t window_ = XCB_NONE;
    std::unique_ptr<XConnection> connection_;
};

}  // namespace parlivox::xsession
