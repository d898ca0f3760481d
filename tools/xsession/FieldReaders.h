// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/DesktopApplication.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/XConnection.h"

#include <sys/types.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace parlivox::xsession {

/// A browser's page that names its fields' values in its title, as "pv:t=...&i=...&c=...&p=...&f=ID"
/// (values URI-encoded, f the focused field): the window's name shows it.
class PageTitleReader final : public FieldReader {
public:
    PageTitleReader(const std::string& display, xcb_window_t window);

    std::optional<std::string> text(Field field) override;
    /// The field with the focus, as the page last said.
    std::optional<Field> focused();
    /// The page's values as one title holds them; none when the title is not the page's.
    static std::optional<std::string> valueIn(std::string_view title, std::string_view key);

private:
    XConnection connection_;
    xcb_window_t window_;
};

/// The text of the object with the focus in one process, over the accessibility bus. libatspi
/// connects to one bus in a process's life: the readers of a process read one desktop's, and
/// this process's DISPLAY and DBUS_SESSION_BUS_ADDRESS are set to that desktop's. They must go
/// before their desktop does.
class AccessibleReader final : public FieldReader {
public:
    AccessibleReader(const PrivateDesktop& desktop, pid_t process);
    ~AccessibleReader() override;

    std::optional<std::string> text(Field field) override;

private:
    struct Service;
    std::shared_ptr<Service> service_;
    pid_t process_;
};

/// A terminal runs `command(file)`, which puts its terminal in raw mode and records every byte it
/// gets: the text is what a line editor would show of them, BackSpace taking a character back,
/// control bytes written as ^C, ^V and so on, Return as a line feed.
class TerminalRecording final : public FieldReader {
public:
    explicit TerminalRecording(std::filesystem::path file);

    /// The shell command that records into the file once the terminal runs it.
    std::string command() const;
    /// The recording program runs.
    bool isReady() const;

    std::optional<std::string> text(Field field) override;
    void restart() override;

    /// What a line editor shows of these bytes.
    static std::string shown(std::string_view bytes);

private:
    std::string bytes() const;

    std::filesystem::path file_;
    std::size_t from_ = 0;
};

/// One word for a shell, whatever it holds.
std::string shellQuoted(std::string_view word);

}  // namespace parlivox::xsession
