// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/Browser.h"

#include "tools/xsession/Wait.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace parlivox::fcitx5::testing {

namespace fs = std::filesystem;

namespace {

// A profile that opens the page and nothing else: no welcome, no default-browser question, no
// update, no report, no restored session.
constexpr const char* firefoxPreferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.startup.firstrunSkipsHomepage", true);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("extensions.autoDisableScopes", 15);
user_pref("network.captive-portal-service.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("signon.rememberSignons", false);
)";

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// kind added later; the question mark is what a value outside the enum gives.
const char* nameOf(BrowserKind kind) {
    switch (kind) {
        case BrowserKind::firefox:
            return "Firefox";
        case BrowserKind::chromium:
            return "Chromium";
        case BrowserKind::chromiumTextInputV3:
            return "ChromiumTextInputV3";
    }
    return "?";
}

// The session and the page are kept by reference and must outlive the browser. A constructor that
// throws gets no destructor call, so the catch block below does the cleanup itself.
Browser::Browser(BrowserKind kind, FcitxSession& session, FieldPage& page) : session_(session), page_(page) {
    // mkdtemp writes the chosen name over the six X characters, which is why this is a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/parlivox-browser-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot make a profile directory");
    profile_ = name;
    auto environment = session.environment();
    std::vector<std::string> argv;
    if (kind == BrowserKind::firefox) {
        // The temporary stream is closed at the end of this statement, so the preferences are
        // complete on disk before Firefox starts and reads them.
        std::ofstream(profile_ / "user.js") << firefoxPreferences;
        environment["MOZ_ENABLE_WAYLAND"] = "1";
        argv = {"firefox-esr", "--no-remote", "--profile", profile_.string(), page.url()};
    } else {
        argv = {"chromium",
                "--user-data-dir=" + profile_.string(),
                "--no-first-run",
                "--no-default-browser-check",
                "--disable-background-networking",
                "--disable-component-update",
                "--disable-sync",
                "--password-store=basic",
                "--ozone-platform=wayland",
                "--enable-wayland-ime"};
        if (kind == BrowserKind::chromiumTextInputV3) argv.push_back("--wayland-text-input-version=3");
        // Chromium's sandbox refuses root; a user's browser keeps it.
        if (geteuid() == 0) argv.push_back("--no-sandbox");
        // With --app Chromium opens the address in a window without tabs or an address bar.
        argv.push_back("--app=" + page.url());
    }
    try {
        program_ = std::make_unique<ProgramTree>(xsession::ProcessOptions{argv, environment});
        // The focus is waited for after the load has succeeded, so a failed start can take 90
        // seconds and a page without focus up to 30 more. Both failures give the same message,
        // with the browser's stderr attached.
        if (!page.waitUntilLoaded(90s) || !page.waitForFocus(PageField::textarea, 30s)) {
            std::string said;
            for (const auto& line : program_->process().stderrLines()) said += "\n  " + line;
            throw std::runtime_error(std::string(nameOf(kind)) + " did not load the page" + said);
        }
    } catch (...) {
        // The processes go before the directory, since a running browser would go on writing into
        // its profile while it is being removed.
        program_.reset();
        fs::remove_all(profile_);
        throw;
    }
}

Browser::~Browser() {
    program_.reset();
    std::error_code ignored;
    // The overload with an error code reports a failed removal through its argument instead of
    // throwing out of the destructor.
    fs::remove_all(profile_, ignored);
}

// The origin is the pointer's place on the output minus its place in the page: moved to (400, 300)
// and reported at (12, 215), it gives (388, 85). The result is kept for later clicks, so the
// window must stay where it is.
std::pair<int, int> Browser::pageOrigin() {
    if (origin_) return *origin_;
    auto& pointer = session_.waylandInput();
    // A few places of a small output; the browser's window covers some of them.
    for (const auto& [x, y] : {std::pair{400, 300}, {300, 200}, {600, 450}, {200, 400}, {700, 250}}) {
        // The last position is dropped before each move, so that a report seen afterwards belongs
        // to this place and not to an earlier one.
        page_.forgetPointer();
        pointer.moveTo(x, y);
        if (xsession::waitUntil([&] { return page_.pointer().has_value(); }, 2s)) {
            const auto [pageX, pageY] = *page_.pointer();
            origin_ = std::pair{x - pageX, y - pageY};
            return *origin_;
        }
    }
    throw std::runtime_error("the pointer never came over the page");
}

// The target is the page's origin plus the field's middle: with an origin of 388, a field at x 20
// and 200 wide is clicked at 388 + 20 + 100 = 508.
void Browser::click(PageField field) {
    const auto [originX, originY] = pageOrigin();
    const auto rect = page_.rects().at(field);
    // The focus is forgotten before the click, so that a field which had it already cannot satisfy
    // the wait below by itself.
    page_.forgetFocus();
    session_.waylandInput().clickAt(originX + rect.x + rect.width / 2, originY + rect.y + rect.height / 2);
    if (!page_.waitForFocus(field)) throw std::runtime_error(std::string("a click did not focus the ") + idOf(field));
    // A hand takes a while from the mouse to the keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace parlivox::fcitx5::testing
