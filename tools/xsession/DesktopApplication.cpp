// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/DesktopApplication.h"

#include "tools/xsession/FieldReaders.h"
#include "tools/xsession/SeenProcess.h"
#include "tools/xsession/Wait.h"
#include "tools/xsession/WindowTree.h"
#include "tools/xsession/XConnection.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace parlivox::xsession {

namespace {

// Starts one desktop program on a private X desktop, empties and reads its text fields for a test,
// and ends it with what it started. The constructor runs start(), which spawns the program, has
// findWindow() pick its window by process id, focuses it and chooses a reader by kind: a recording
// for terminals, the page's title for browsers, accessibility for editors. startCase() then
// prepares a field before typing, and the waiting methods poll that same reader. The order of
// spawning matters: the first process is the one that has to stay alive, and stop() ends them last
// to first.
struct Description {
    Application application;
    std::string_view name;
    std::string_view shortName;
    enum class Kind { browser, editor, terminal } kind;
};

// An Application needs a row here, or describe() throws for it. The kind decides how a field is
// emptied and read; the order of the rows is the order allApplications() gives.
constexpr Description descriptions[] = {
    {Application::firefox, "Firefox ESR", "Firefox", Description::Kind::browser},
    {Application::chromium, "Chromium", "Chromium", Description::Kind::browser},
    {Application::writer, "LibreOffice Writer", "Writer", Description::Kind::editor},
    {Application::kate, "Kate", "Kate", Description::Kind::editor},
    {Application::gedit, "gedit", "Gedit", Description::Kind::editor},
    {Application::gnomeTextEditor, "GNOME Text Editor", "GnomeTextEditor", Description::Kind::editor},
    {Application::konsole, "Konsole", "Konsole", Description::Kind::terminal},
    {Application::gnomeTerminal, "GNOME Terminal", "GnomeTerminal", Description::Kind::terminal},
    {Application::xfce4Terminal, "Xfce Terminal", "Xfce4Terminal", Description::Kind::terminal},
    {Application::xterm, "xterm", "XTerm", Description::Kind::terminal},
    {Application::sakura, "Sakura", "Sakura", Description::Kind::terminal},
};

// The reference points into the static table, so the names taken from it stay valid for the whole
// run.
const Description& describe(Application application) {
    for (const auto& description : descriptions)
        if (description.application == application) return description;
    throw std::invalid_argument("no such application");
}

// The page's fields, each with the key that empties and focuses it: function keys no browser
// binds (F3 finds, F5 reloads, F6 goes to the address bar, F7 asks about caret browsing).
constexpr const char* page = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>pv:</title>
<style>textarea,input,div{display:block;width:90%;margin:8px;font:16px sans-serif}
div{min-height:2em;border:1px solid gray}</style></head>
<body>
<textarea id="t" rows="4" spellcheck="false"></textarea>
<input id="i" type="text" autocomplete="off" spellcheck="false">
<div id="c" contenteditable="true" spellcheck="false"></div>
<input id="p" type="password" autocomplete="off">
<script>
const keys = {F2: 't', F8: 'i', F9: 'c', F4: 'p'};
let changed = 0;
function value(field) {
  if (!field.isContentEditable) return field.value;
  // What a person reads: no trailing line break, plain spaces.
  return field.innerText.replace(/\u00a0/g, ' ').replace(/\n$/, '');
}
function publish() {
  const parts = ['t', 'i', 'c', 'p'].map(id => id + '=' + encodeURIComponent(value(document.getElementById(id))));
  parts.push('f=' + (document.activeElement ? document.activeElement.id : ''));
  // When a field last changed, by the page's clock: the title itself follows late.
  parts.push('at=' + changed);
  document.title = 'pv:' + parts.join('&');
}
document.addEventListener('input', () => { changed = Date.now(); publish(); });
document.addEventListener('focusin', publish);
document.addEventListener('keydown', event => {
  const id = keys[event.key];
  if (!id) return;
  event.preventDefault();
  const field = document.getElementById(id);
  if (field.isContentEditable) field.textContent = ''; else field.value = '';
  field.focus();
  publish();
}, true);
document.getElementById('t').focus();
publish();
</script></body></html>
)";

// Firefox applies user.js from its profile at every start. Welcome pages and questions have to
// stay away because findWindow() accepts the window only once its title carries the page's "pv:",
// and a form history or spelling mark would get between the keys and the field.
constexpr const char* firefoxPreferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.startup.page", 0);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.translations.enable", false);
user_pref("browser.uitour.enabled", false);
user_pref("browser.formfill.enable", false);
user_pref("signon.rememberSignons", false);
user_pref("layout.spellcheckDefault", 0);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.normandy.enabled", false);
user_pref("app.update.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.pocket.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
)";

// Writer as it comes, but for what changes the words typed: capitals at the start of a sentence,
// the replacement table, word completion, formatting while typing; and no tip of the day.
constexpr const char* writerRegistry = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>7.4</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/AutoCorrect"><prop oor:name="UseReplacementTable" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/AutoCorrect"><prop oor:name="TwoCapitalsAtStart" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/AutoCorrect"><prop oor:name="CapitalAtStartSentence" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Format/Option"><prop oor:name="UseReplacementTable" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Format/Option"><prop oor:name="TwoCapitalsAtStart" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Format/Option"><prop oor:name="CapitalAtStartSentence" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Format/ByInput"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Completion"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

bool runsAsRoot() { return geteuid() == 0; }

/// The processes `pid` started, their children too.
std::vector<SeenProcess> descendantsOf(pid_t pid) {
    // Each child comes directly before its own descendants: if 10 started 11 and 12, and 11
    // started 13, the list is 11, 13, 12. It is a snapshot; processes started later are not in it.
    std::vector<SeenProcess> all;
    for (auto& child : childrenOf(pid)) {
        // Read before `child` is moved into the list, while its pid is still there to ask for.
        auto below = descendantsOf(child.pid);
        all.push_back(std::move(child));
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

}  // namespace

const std::vector<Application>& allApplications() {
    // Built from the table on the first call and kept, so callers may hold on to the reference.
    static const std::vector<Application> all = [] {
        std::vector<Application> list;
        for (const auto& description : descriptions) list.push_back(description.application);
        return list;
    }();
    return all;
}

std::string_view displayName(Application application) { return describe(application).name; }
std::string_view shortName(Application application) { return describe(application).shortName; }
bool isTerminal(Application application) { return describe(application).kind == Description::Kind::terminal; }
bool isBrowser(Application application) { return describe(application).kind == Description::Kind::browser; }

// Keys go by their XKB names, which mean places on the keyboard and not letters. The modifier is
// looked up once, so that the key released is the very one pressed.
void tapWithModifier(XUser& user, std::string_view modifier, std::string_view key) {
    const auto held = user.keyNamed(modifier);
    user.press(held);
    user.tapKeyNamed(key);
    user.release(held);
}

DesktopApplication::DesktopApplication(PrivateDesktop& desktop, Application application,
                                       std::chrono::milliseconds startTimeout)
    : application_(application), display_(desktop.display()) {
    try {
        start(desktop, startTimeout);
    } catch (const std::exception& error) {
        // Taken before stop(), which drops the processes and their output with them. stop() is
        // called here because a destructor does not run for an object whose constructor throws.
        const std::string said = output();
        stop();
        throw std::runtime_error(std::string(name()) + ": " + error.what() + "\n" + said);
    }
}

DesktopApplication::~DesktopApplication() { stop(); }

// Builds the environment in layers, later ones winning: the desktop's, the private configuration
// directory, the fixed values below, then `extra`. The returned reference outlives further calls,
// since the list holds pointers and its growth moves only those; it ends when stop() drops the
// process.
Process& DesktopApplication::spawn(const PrivateDesktop& desktop, std::vector<std::string> argv,
                                   const Environment& extra) {
    Environment environment = desktop.environment();
    for (const auto& [name, value] : home_.environment()) environment[name] = value;
    // English whatever the developer's locale, UTF-8 for the Cyrillic words; the toolkits'
    // accessibility on; GSettings in memory, as no settings service runs on a private bus.
    environment["LANG"] = std::string("C.UTF-8");
    // LANGUAGE and LC_ALL both take precedence over LANG, so a value from the developer's session
    // would undo the line above.
    environment["LANGUAGE"] = std::nullopt;
    environment["LC_ALL"] = std::nullopt;
    environment["GTK_MODULES"] = std::string("gail:atk-bridge");
    environment["GNOME_ACCESSIBILITY"] = std::string("1");
    // GTK leaves its accessibility bridge out when this variable is set, and the editors' text is
    // read through that bridge.
    environment["NO_AT_BRIDGE"] = std::nullopt;
    environment["GSETTINGS_BACKEND"] = std::string("memory");
    for (const auto& [name, value] : extra) environment[name] = value;
    processes_.push_back(std::make_unique<Process>(ProcessOptions{std::move(argv), std::move(environment), {}, {}}));
    return *processes_.back();
}

void DesktopApplication::start(PrivateDesktop& desktop, std::chrono::milliseconds timeout) {
    // One deadline covers the whole start, and each wait gets what the earlier ones left: with 30
    // s in all and 12 s gone until the window appears, taking the focus may last 18 s. Past the
    // deadline left() still gives 1 ms, never zero or a negative time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
        return std::max(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
            std::chrono::milliseconds(1));
    };
    const auto pagePath = home_.path() / "fields.html";
    const std::string pageUrl = "file://" + pagePath.string();
    // Made before the terminal is spawned, because its command goes on the terminal's command
    // line. For other programs it stays null and `recorder` empty.
    std::unique_ptr<TerminalRecording> recording;
    if (isTerminal(application_)) recording = std::make_unique<TerminalRecording>(home_.path() / "received");
    const std::vector<std::string> recorder =
        recording ? std::vector<std::string>{"sh", "-c", recording->command()} : std::vector<std::string>{};
    // The arguments passed in have to end with the terminal's own "run this" option, as the
    // command follows directly: konsole gets --separate -e sh -c COMMAND.
    const auto withRecorder = [&](std::vector<std::string> argv) {
        argv.insert(argv.end(), recorder.begin(), recorder.end());
        return argv;
    };

    // Files a program reads at its start are written before it is spawned. The options that ask
    // for a separate instance matter too: a program that handed its window to one already running
    // would own no window that findWindow() could match.
    switch (application_) {
        case Application::firefox:
            home_.write("firefox/user.js", firefoxPreferences);
            home_.write("fields.html", page);
            // The profile directory is the one user.js was just written to; --no-remote keeps the
            // page from going to another running Firefox.
            spawn(desktop, {"firefox-esr", "--no-remote", "--profile", (home_.path() / "firefox").string(), pageUrl},
                  {{"MOZ_CRASHREPORTER_DISABLE", "1"}});
            break;
        case Application::chromium: {
            home_.write("fields.html", page);
            // With a data directory of its own, Chromium does not pass the page to a running
            // instance and exit. The basic password store keeps it from asking a desktop keyring,
            // which could open a dialog over the page.
            std::vector<std::string> argv{"chromium",
                                          "--user-data-dir=" + (home_.path() / "chromium").string(),
                                          "--no-first-run",
                                          "--no-default-browser-check",
                                          "--force-renderer-accessibility",
                                          "--disable-gpu",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--disable-quic",
                                          "--password-store=basic",
                                          "--disable-features=Translate,MediaRouter"};
            // Chromium refuses to start as root with its sandbox; users are not root.
            if (runsAsRoot()) argv.push_back("--no-sandbox");
            argv.push_back(pageUrl);
            spawn(desktop, std::move(argv));
            break;
        }
        case Application::writer:
            // LibreOffice looks for this file under user/ in its UserInstallation directory, so
            // this path and the -env option below have to agree.
            home_.write("libreoffice/user/registrymodifications.xcu", writerRegistry);
            spawn(desktop,
                  {"soffice", "-env:UserInstallation=file://" + (home_.path() / "libreoffice").string(), "--norestore",
                   "--nologo", "--nolockcheck", "--writer"},
                  {{"SAL_USE_VCLPLUGIN", "gtk3"}});
            break;
        case Application::kate:
            home_.write("document.txt", "");
            spawn(desktop, {"kate", "-n", (home_.path() / "document.txt").string()});
            break;
        case Application::gedit:
            // Standalone, the window belongs to the process started here and not to an instance
            // reached over the bus.
            spawn(desktop, {"gedit", "--standalone"});
            break;
        case Application::gnomeTextEditor:
            spawn(desktop, {"gnome-text-editor", "--standalone"});
            break;
        case Application::konsole:
            spawn(desktop, withRecorder({"konsole", "--separate", "-e"}));
            break;
        case Application::gnomeTerminal: {
            // Its windows belong to a server that the bus would start on demand; a private bus starts
            // nothing, so the server is started here and the client asks it for a window.
            const std::string id = "org.parlivox.TestTerminal";
            // Spawned before the client, so that it is the first of the processes, the one
            // findWindow() expects to stay.
            auto& server = spawn(desktop, {"/usr/libexec/gnome-terminal-server", "--app-id", id});
            // The wait also ends when the server has exited. That case passes on to findWindow(),
            // which reports the exit status; the error here is for a server still running without
            // its name on the bus.
            if (!waitUntil(
                    [&] {
                        return !server.isRunning() ||
                               callBus(desktop.sessionBusAddress(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.NameHasOwner", {"string:" + id}) == "boolean true";
                    },
                    left()))
                throw std::runtime_error("gnome-terminal-server did not take its name");
            spawn(desktop, withRecorder({"gnome-terminal", "--app-id", id, "--"}));
            break;
        }
        case Application::xfce4Terminal:
            spawn(desktop, withRecorder({"xfce4-terminal", "--disable-server", "-x"}));
            break;
        case Application::xterm:
            spawn(desktop, withRecorder({"xterm", "-u8", "-e"}));
            break;
        // Only the last element of `recorder`, the command itself, is used. Quoted, it survives
        // Sakura's splitting as the single argument sh -c needs.
        case Application::sakura:
            // One command line, as a shell would split it.
            spawn(desktop, {"sakura", "-x", "sh -c " + shellQuoted(recorder.back())});
            break;
    }
    // Sets window_ and windowProcess_, which the focus and the choice of reader below depend on.
    findWindow(left());
    XUser user(display_);
    if (!user.activate(window_, left())) throw std::runtime_error("its window does not take the focus");

    if (recording) {
        // A window may show before its shell has started the recording program, and keys typed
        // until then would not be recorded.
        if (!waitUntil([&] { return recording->isReady(); }, left()))
            throw std::runtime_error("the recording program did not start in it");
        // `recording` is null from here on; the reader now belongs to the application.
        reader_ = std::move(recording);
    } else if (isBrowser(application_)) {
        reader_ = std::make_unique<PageTitleReader>(display_, window_);
    } else {
        // The window's process and not the spawned one: a launcher such as soffice leaves the
        // window to a child.
        reader_ = std::make_unique<AccessibleReader>(desktop, windowProcess_);
    }
    // An empty field counts as readable; only a missing value keeps the wait going. Without this a
    // first startCase() could meet a program whose window is there but whose field is not.
    if (!waitUntil([&] { return reader_->text(Field::text).has_value(); }, left()))
        throw std::runtime_error("its field cannot be read");
}

// Looks through the windows every 50 ms and takes the first one that is viewable, named, of the
// normal type and owned by a process of ours. It needs at least one spawned process.
void DesktopApplication::findWindow(std::chrono::milliseconds timeout) {
    // Kept as a member because waitForTextShown() later reads the window's title through it.
    connection_ = std::make_unique<XConnection>(display_);
    WindowTree tree(*connection_);
    const bool found = waitUntil(
        [&] {
            // The first process is the one that stays (a terminal's client asks its server and goes).
            if (const auto status = processes_.front()->exitStatus())
                throw std::runtime_error("it exited: " + status->toString());
            // Collected anew on every round, as a launcher may start the process that owns the
            // window only after a while.
            std::vector<pid_t> ours;
            for (const auto& process : processes_) {
                ours.push_back(process->pid());
                for (const auto& below : descendantsOf(process->pid())) ours.push_back(below.pid);
            }
            for (const auto& info : tree.windows()) {
                if (!info.viewable || info.instance.empty()) continue;
                // A window that states no type counts as normal. One that states only others, a
                // splash screen or a dialog for instance, is passed over.
                const auto normal = info.types.empty() || std::find(info.types.begin(), info.types.end(),
                                                                    "_NET_WM_WINDOW_TYPE_NORMAL") != info.types.end();
                // Matching by process keeps out other programs' windows on the same display. A
                // window without the property gives an empty list and is skipped.
                const auto pid = connection_->numberProperty(info.window, "_NET_WM_PID");
                if (!normal || pid.empty() || std::find(ours.begin(), ours.end(), pid.front()) == ours.end()) continue;
                // The browsers' window only once it shows the page.
                if (isBrowser(application_) && info.title.find("pv:") == std::string::npos) continue;
                window_ = info.window;
                windowProcess_ = static_cast<pid_t>(pid.front());
                return true;
            }
            return false;
        },
        timeout, 50ms);
    if (!found) throw std::runtime_error("no window of it appeared");
}

// Leaves the window focused and the given field ready for a new word. Only browsers tell fields
// apart here; terminals and editors have a single place to type, so `field` does not matter for
// them.
void DesktopApplication::startCase(XUser& keyboard, Field field) {
    // The window is activated only when the focus is elsewhere, so a run of cases does not disturb
    // it each time.
    if (!keyboard.hasFocus(window_) && !XUser(display_).activate(window_))
        throw std::runtime_error(std::string(name()) + ": its window does not take the focus");
    if (isBrowser(application_)) {
        // These have to match `keys` in the page's script: FK02 is F2, which empties and focuses
        // the textarea "t", and likewise F8 for "i", F9 for "c" and F4 for "p".
        static constexpr std::pair<Field, std::string_view> keys[] = {
            {Field::text, "FK02"}, {Field::line, "FK08"}, {Field::editable, "FK09"}, {Field::password, "FK04"}};
        for (const auto& [which, key] : keys)
            if (which == field) keyboard.tapKeyNamed(key);
        // The cast holds because start() gives every browser a PageTitleReader.
        auto& page = static_cast<PageTitleReader&>(*reader_);
        // Both conditions are needed: a field may already be empty while the focus is still in
        // another, and the next keys would go there. The title follows the page late, hence the
        // wait.
        if (!waitUntil([&] { return page.focused() == field && page.text(field) == ""; }, 10s))
            throw std::runtime_error(std::string(name()) + ": the page's field did not empty");
        return;
    }
    if (isTerminal(application_)) {
        // What was typed so far stays on the terminal: a click, which sends it nothing, ends the word.
        XUser inside(display_);
        // The middle of the window lies inside the text area, away from menus and scroll bars: for
        // 800 by 600 at 100, 50 the click goes to 500, 350.
        const auto frame = inside.windowGeometry(window_);
        inside.click(frame.x + frame.width / 2, frame.y + frame.height / 2);
        // After the click, so that the reader begins anew once the previous word has ended.
        reader_->restart();
        return;
    }
    // An editor has no key that empties it, so the text is selected and deleted as a person would
    // do it. The wait then keeps the deletion from running into the next word.
    selectAll(keyboard);
    keyboard.tapKeyNamed("BKSP");
    if (!waitForText("", 10s)) throw std::runtime_error(std::string(name()) + ": its field did not empty");
}

// AC01 is the key that types A on a US layout, which makes this Ctrl+A there.
void DesktopApplication::selectAll(XUser& keyboard) { tapWithModifier(keyboard, "LCTL", "AC01"); }

// The whole text has to match, not a part of it. A field that cannot be read has no value and so
// equals nothing, not even an empty `expected`. False means the time ran out.
bool DesktopApplication::waitForText(std::string_view expected, std::chrono::milliseconds timeout, Field field) {
    return waitUntil([&] { return reader_->text(field) == expected; }, timeout, 5ms);
}

// Gives the moment the text appeared, for measuring delays. For terminals and editors it is when
// the polling saw it, so late by up to a round of 1 ms and the reading itself; for browsers it is
// the page's own time. Empty when the text did not come in time or the title holds no time.
std::optional<std::chrono::system_clock::time_point> DesktopApplication::waitForTextShown(
    std::string_view expected, std::chrono::milliseconds timeout, Field field) {
    std::optional<std::chrono::system_clock::time_point> shown;
    waitUntil(
        [&] {
            if (reader_->text(field) != expected) return false;
            // Taken right after the read that matched, before anything else can add to the delay.
            shown = std::chrono::system_clock::now();
            return true;
        },
        timeout, 1ms);
    // A timeout leaves here with no value for every kind of program.
    if (!shown || !isBrowser(application_)) return shown;
    // A browser names it in its title late (Chromium some 170 ms after the field): the page's time.
    const auto title = connection_->textProperty(window_, "_NET_WM_NAME");
    // The page's "at" is set on input events only. Emptying a field by its function key fires
    // none, so "at" then still tells of the last change typed, or is 0 before the first.
    const auto at = title ? PageTitleReader::valueIn(*title, "at") : std::nullopt;
    if (!at || at->empty()) return std::nullopt;
    // Date.now() counts milliseconds from the Unix epoch, as system_clock does, so the two compare
    // directly: at=1700000000123 is 123 ms after second 1700000000.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(std::stoll(*at)));
}

// Joins the ends of the processes' error output, in the order they were started, for the message
// of a failed start. With 25 lines it begins at index 15; with ten or fewer at 0, the test coming
// first because the subtraction is unsigned and would wrap.
std::string DesktopApplication::output() const {
    std::string all;
    for (const auto& process : processes_) {
        const auto lines = process->stderrLines();
        // The last words only: applications are talkative.
        for (std::size_t i = lines.size() > 10 ? lines.size() - 10 : 0; i < lines.size(); ++i)
            all += process->name() + ": " + lines[i] + "\n";
    }
    return all;
}

// May be called again: with no processes left it finds nothing to end and returns.
void DesktopApplication::stop() {
    // The reader goes first, while the program it reads is still there.
    reader_.reset();
    std::vector<SeenProcess> started;
    // Listed before anything is stopped: once a parent has ended, its children get another parent
    // and can no longer be found from its pid.
    for (const auto& process : processes_)
        for (auto& below : descendantsOf(process->pid())) started.push_back(std::move(below));
    // Last to first, so that GNOME Terminal's client goes before the server it depends on.
    while (!processes_.empty()) {
        processes_.back()->stop();
        processes_.pop_back();
    }
    const auto anyRunning = [&] {
        return std::any_of(started.begin(), started.end(), [](const SeenProcess& p) { return p.isRunning(); });
    };
    // Descendants get 3 s to follow their parents by themselves, which lets them finish in order,
    // and are killed only after that.
    if (!waitUntil([&] { return !anyRunning(); }, 3s)) {
        for (const auto& process : started) process.signal(SIGKILL);
        // SIGKILL takes effect a little later, so this waits for them to be gone. The result is
        // not used: a survivor raises no error, as the destructor also comes through here.
        waitUntil([&] { return !anyRunning(); }, 3s);
    }
}

}  // namespace parlivox::xsession
