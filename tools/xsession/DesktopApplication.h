// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/PrivateHome.h"
#include "tools/xsession/Process.h"
#include "tools/xsession/XConnection.h"
#include "tools/xsession/XUser.h"

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::xsession {

/// The applications of the distribution that the tests type into, as a user has them installed.
enum class Application {
    firefox,
    chromium,
    writer,
    kate,
    gedit,
    gnomeTextEditor,
    konsole,
    gnomeTerminal,
    xfce4Terminal,
    xterm,
    sakura,
};

/// Every one, in the order a table shows them.
const std::vector<Application>& allApplications();
/// "Firefox", "LibreOffice Writer" ...
std::string_view displayName(Application application);
/// "Firefox", "Writer" ...: usable in test names.
std::string_view shortName(Application application);
/// Its terminal emulators run what the user types in them.
bool isTerminal(Application application);
/// Its field is a web page's.
bool isBrowser(Application application);

/// Where a case types: the browsers' page has one of each kind, the others one field.
enum class Field { text, line, editable, password };

/// The field's text as read without touching it (no key, no click, no copy): a browser page's
/// script names every field's value in the window's title; editors answer over the accessibility
/// bus; a terminal runs a program that records every byte it gets.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    /// None while it cannot tell (an application busy for a moment, say).
    virtual std::optional<std::string> text(Field field) = 0;
    /// A case starts: what came before is not the field's any more (only a terminal keeps it).
    virtual void restart() {}
};

/// One of the applications, started with a home of its own on a private desktop (which should have
/// the accessibility bus) and waited for until its field can be typed into. It is stopped, and
/// everything it started, when it goes.
class DesktopApplication {
public:
    /// Throws std::runtime_error, with what the application said, when it does not get there.
    DesktopApplication(PrivateDesktop& desktop, Application application,
                       std::chrono::milliseconds startTimeout = std::chrono::seconds(90));
    ~DesktopApplication();
    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

    Application application() const { return application_; }
    std::string_view name() const { return displayName(application_); }
    /// Its top-level window.
    xcb_window_t window() const { return window_; }
    /// The process that owns the window and its accessible objects (a terminal's server, say).
    pid_t windowProcess() const { return windowProcess_; }

    /// Activates the window and empties `field`, which gets the focus, and ends the word typed
    /// last (a terminal keeps what it got, and its text starts afresh): a case can start. What
    /// the user types comes from `keyboard`.
    void startCase(XUser& keyboard, Field field = Field::text);
    /// Selects the whole text of the field with the keyboard.
    void selectAll(XUser& keyboard);

    std::optional<std::string> text(Field field = Field::text) { return reader_->text(field); }
    bool waitForText(std::string_view expected, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                     Field field = Field::text);
    /// When the field first showed `expected`: by the page's own clock in a browser, else at the
    /// first read that saw it (they come 1 ms apart); none when it did not within `timeout`.
    std::optional<std::chrono::system_clock::time_point> waitForTextShown(std::string_view expected,
                                                                          std::chrono::milliseconds timeout,
                                                                          Field field = Field::text);
    /// What it printed, for failure messages.
    std::string output() const;

private:
    void start(PrivateDesktop& desktop, std::chrono::milliseconds timeout);
    Process& spawn(const PrivateDesktop& desktop, std::vector<std::string> argv, const Environment& extra = {});
    void findWindow(std::chrono::milliseconds timeout);
    /// Stops what it started, newest first, and whatever those started.
    void stop();

    Application application_;
    PrivateHome home_;
    std::string display_;
    std::vector<std::unique_ptr<Process>> processes_;
    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<FieldReader> reader_;
    xcb_window_t window_ = XCB_NONE;
    pid_t windowProcess_ = 0;
};

/// Holds `modifier` (an XKB key name: "LCTL") around a tap of `key`.
void tapWithModifier(XUser& user, std::string_view modifier, std::string_view key);

}  // namespace parlivox::xsession
