// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/AddonInProcess.h"

#include <fcitx-utils/event.h>
#include <fcitx-utils/log.h>
#include <fcitx-utils/utf8.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/inputmethodentry.h>
#include <fcitx/surroundingtext.h>
#include <systemd/sd-event.h>
#include <testfrontend_public.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <streambuf>

namespace parlivox::fcitx5::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs an fcitx5 instance inside the test process and imitates the applications that would use it.
// The constructor needs the settings tree and environment variables in place before it creates the
// instance. A key goes through send() to the focused input context, and what the input method
// leaves alone is applied to a TestField. Commits and forwarded keys come back through event
// watchers, deletes through the captured log. The wait methods run the event loop on the caller's
// thread, and each pass first lets the fields report their changed text, so a test has to run the
// loop for automatic reports.
constexpr int shiftCode = 50;  // the left Shift's X key code

// The parent directories are made first because an ofstream does not create them; a file already
// there is replaced.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

/// One private tree of fcitx5 settings and data for the whole process: fcitx5 reads where they
/// are once, at its first look.
const fs::path& environment() {
    // The lambda runs on the first call only, and later calls return the same path. If it throws,
    // the static stays uninitialized and the next call tries again.
    static const fs::path directory = [] {
        // A writable array, not a pointer to a literal, since mkdtemp puts the chosen name in
        // place of the X's.
        char name[] = "/tmp/parlivox-addon-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("cannot make a directory for fcitx5");
        const fs::path root = name;
        // keyboard-us and keyboard-ru, a lone Shift that toggles nothing, one layout for every field.
        write(root / "config/fcitx5/profile",
              "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=keyboard-us\n\n"
              "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=keyboard-ru\nLayout=\n\n"
              "[GroupOrder]\n0=Default\n");
        write(root / "config/fcitx5/config",
              "[Hotkey/TriggerKeys]\n\n[Hotkey/AltTriggerKeys]\n\n[Behavior]\nShareInputState=All\n");
        write(root / "config/parlivox/parlivox.conf",
              "[General]\nplaySoundOnSwitch=false\nshowWelcomeOnLaunch=false\n");
        // The directory has to exist before the links below can be made in it.
        fs::create_directories(root / "data/fcitx5/addon");
        // Both addon descriptions lie outside the private data tree, so links bring them under the
        // directory that XDG_DATA_HOME names below.
        fs::create_symlink("/usr/share/fcitx5/testing/addon/testfrontend.conf",
                           root / "data/fcitx5/addon/testfrontend.conf");
        fs::create_symlink(fs::path(PARLIVOX_BUILD_DIR) / "share/fcitx5/addon/parlivox.conf",
                           root / "data/fcitx5/addon/parlivox.conf");
        // The last argument replaces values already set, which keeps the tests off the settings of
        // the user who runs them.
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        fs::create_directories(root / "run");
        // The XDG base directory rules ask for a runtime directory that only its owner can enter.
        fs::permissions(root / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        // The build's directory is listed ahead of the system's.
        setenv("FCITX_ADDON_DIRS",
               (std::string(PARLIVOX_BUILD_DIR) + "/fcitx5:/usr/lib/x86_64-linux-gnu/fcitx5").c_str(), 1);
        // No session bus: the addon neither offers its interface nor reads the accessibility bus.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(directory, ignored);
        });
        return root;
    }();
    return directory;
}

/// fcitx5's keyboard engine is part of its own program: this one stands in for it, with the two
/// layouts and no key of its own, as the real one has for plain layouts.
class Layouts final : public fcitx::InputMethodEngine {
public:
    // The first string of each entry must match the names in the profile that environment() writes
    // and those that keys() compares. The last one is the addon name the constructor registers
    // this engine under.
    std::vector<fcitx::InputMethodEntry> listInputMethods() override {
        std::vector<fcitx::InputMethodEntry> entries;
        entries.emplace_back("keyboard-us", "English (US)", "en", "keyboard");
        entries.emplace_back("keyboard-ru", "Russian", "ru", "keyboard");
        return entries;
    }
    // Leaving the event unfiltered is what lets send() type the key into the field.
    void keyEvent(const fcitx::InputMethodEntry&, fcitx::KeyEvent&) override {}
};

// The static registry in the constructor refers to this factory by pointer, so its object must
// live as long as the registry. Each call hands a new engine to the caller.
class LayoutsFactory final : public fcitx::AddonFactory {
public:
    fcitx::AddonInstance* create(fcitx::AddonManager*) override { return new Layouts; }
};

// Compiles a layout on first use and keeps it for the rest of the process. The returned pointer
// stays owned by the cache, so callers must not unref it. A layout that does not compile is cached
// as null, which keyFor() checks for.
xkb_keymap* keymapOf(const std::string& layout) {
    struct Keymaps {
        std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                           &xkb_context_unref};
        std::map<std::string, std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>> byLayout;
    };
    static Keymaps keymaps;
    auto found = keymaps.byLayout.find(layout);
    if (found == keymaps.byLayout.end()) {
        const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
        found = keymaps.byLayout
                    .emplace(layout,
                             std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>(
                                 xkb_keymap_new_from_names(keymaps.context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
                                 &xkb_keymap_unref))
                    .first;
    }
    return found->second.get();
}

/// The key that types `character` in `keysOf`, with Shift when it needs it, as the input method
/// of `layout` sees it.
std::optional<fcitx::Key> keyFor(const std::string& keysOf, char32_t character, const std::string& layout) {
    auto* keymap = keymapOf(keysOf);
    auto* seen = keymapOf(layout);
    if (!keymap || !seen) return std::nullopt;
    // Codes are tried in rising order, the plain level before the shifted one, and the first match
    // wins. In "us", 'a' is found at level 0 and 'A' at level 1 of the same key, so only 'A' gets
    // the Shift state. Characters beyond these two levels are not found.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            // Codes without a symbol, or with several at this level, are passed over; syms[0] may
            // be read only after this check.
            if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms) != 1) continue;
            if (xkb_keysym_to_utf32(syms[0]) != character) continue;
            // The same physical key is now read in the other layout, overwriting syms. With keysOf
            // "us" and layout "ru", 'g' is found at code 42 and becomes the symbol for 'п'. If the
            // key gives no single symbol there, the search ends without trying another key.
            if (xkb_keymap_key_get_syms_by_level(seen, code, 0, level, &syms) != 1) return std::nullopt;
            return fcitx::Key(static_cast<fcitx::KeySym>(syms[0]),
                              level == 1 ? fcitx::KeyStates(fcitx::KeyState::Shift) : fcitx::KeyStates(),
                              static_cast<int>(code));
        }
    }
    return std::nullopt;
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t character : text) out += fcitx::utf8::UCS4ToUTF8(character);
    return out;
}

}  // namespace

// A stream that hands fcitx5's log on line by line, and keeps the lines.
class AddonInProcess::LogLines final : private std::streambuf, public std::ostream {
public:
    // The streambuf base is listed first and so is built before the ostream base, which receives
    // it as its buffer.
    explicit LogLines(std::function<void(const std::string&)> heard) : std::ostream(this), heard_(std::move(heard)) {}

    // Returns a copy taken under the lock, so the caller can walk it while more lines are logged.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }

private:
    // No put area is ever set, so the characters written arrive here one by one. They gather in
    // pending_ until a newline, so an unfinished line is neither stored nor passed on.
    int overflow(int character) override {
        // An eof argument carries no character to store; any result other than eof means success.
        if (character == std::streambuf::traits_type::eof()) return 0;
        if (character != '\n') {
            pending_ += static_cast<char>(character);
            return character;
        }
        // "I2027-01-04 20:00:00.123456 testfrontend.cpp:33] Commit: привет": the message only.
        auto message = std::move(pending_);
        pending_.clear();
        // Cuts at the first "] " only, so a later one inside the message survives. A line without
        // it is kept whole.
        if (const auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(message);
        }
        // Called after the lock is released: the mutex is not recursive, so a listener that read
        // the log from here would otherwise block itself.
        heard_(message);
        return character;
    }

    std::function<void(const std::string&)> heard_;
    std::string pending_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Replaces the whole text. Without an anchor nothing is selected. The cursor and anchor count code
// points, not bytes, and must not exceed the text's length, because typed() uses them unchecked as
// positions. Nothing is sent from here; the change is only marked for a report.
void TestField::set(std::string_view text, unsigned int cursor, std::optional<unsigned int> anchor) {
    text_.clear();
    for (auto it = text.begin(); it != text.end();) {
        uint32_t character = 0;
        // A character can take several bytes, so the iterator moves to where the decoder stopped,
        // not by one.
        auto next = fcitx::utf8::getNextChar(it, text.end(), &character);
        text_.push_back(character);
        it = next;
    }
    cursor_ = cursor;
    anchor_ = anchor.value_or(cursor);
    changed();
}

// Replaces the selection, whichever end the cursor is at, and leaves the cursor after the new
// text. In "hello" with cursor 1 and anchor 4, typing "X" erases three characters from position 1
// and gives "hXo" with the cursor at 2. An empty text only deletes the selection.
void TestField::typed(const std::string& text) {
    const auto start = std::min(cursor_, anchor_);
    text_.erase(start, std::max(cursor_, anchor_) - start);
    std::u32string inserted;
    for (auto it = text.begin(); it != text.end();) {
        uint32_t character = 0;
        auto next = fcitx::utf8::getNextChar(it, text.end(), &character);
        inserted.push_back(character);
        it = next;
    }
    text_.insert(start, inserted);
    cursor_ = anchor_ = start + static_cast<unsigned int>(inserted.size());
    changed();
}

// Acts as Backspace: a selection goes as a whole, otherwise the one character before the cursor.
// At the start of the text nothing changes and no report becomes due.
void TestField::erased() {
    if (cursor_ != anchor_) {
        typed("");
        return;
    }
    if (cursor_ == 0) return;
    text_.erase(--cursor_, 1);
    anchor_ = cursor_;
    changed();
}

// The offset counts from the cursor. With five characters and the cursor at 5, offset -2 and size
// 2 erase positions 3 and 4 and leave the cursor at 3. The sum is done in long because adding a
// negative offset to an unsigned cursor would wrap.
void TestField::deleteAround(int offset, unsigned int size) {
    const auto start = std::clamp<long>(static_cast<long>(cursor_) + offset, 0, static_cast<long>(text_.size()));
    // Cut to what remains after the start, so a size reaching past the end erases up to the end.
    const auto count = std::min<std::size_t>(size, text_.size() - static_cast<std::size_t>(start));
    text_.erase(static_cast<std::size_t>(start), count);
    cursor_ = anchor_ = static_cast<unsigned int>(start);
    changed();
}

// Each edit ends here, to keep the UTF-8 copy that text() and report() use in step with text_.
// Several edits before the next pass of the loop merge into one report.
void TestField::changed() {
    shown_ = utf8(text_);
    unreported_ = true;
}

// For a whenTold field this is the only way its text reaches the input method. A never field sends
// nothing even when told, but its mark is still cleared.
void TestField::report() {
    unreported_ = false;
    if (reports_ == Reports::never) return;
    // The new text must be stored before the update is announced, or listeners would read the old
    // one.
    ic_->surroundingText().setText(shown_, cursor_, anchor_);
    ic_->updateSurroundingText();
}

void TestField::reportIfDue() {
    if (unreported_ && reports_ == Reports::onItsNextTurn) report();
}

// The order matters throughout: environment, log stream, instance, addon loader, initialization,
// then watchers. The constructor returns only once the addon's engine has logged its start.
AddonInProcess::AddonInProcess()
    : logLines_(std::make_unique<LogLines>([this](const std::string& line) { heard(line); })) {
    environment();
    // Set before the instance exists so that the startup lines are caught too; the wait at the end
    // depends on one of them.
    fcitx::Log::setLogStream(*logLines_);
    static LayoutsFactory layouts;
    // Static because the addon manager is given only a pointer to the registry, and the registry
    // one to the factory.
    static fcitx::StaticAddonRegistry registry{{"keyboard", &layouts}};
    std::vector<std::string> arguments{"parlivox-addon-tests", "--disable=all",
                                       "--enable=testfrontend,keyboard,parlivox", "--verbose=default=4,parlivox=5"};
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must stay unchanged until the
    // instance is constructed.
    for (auto& argument : arguments) argv.push_back(argument.data());
    instance_ = std::make_unique<fcitx::Instance>(static_cast<int>(argv.size()), argv.data());
    // Has to come before initialize(), which loads the addons.
    instance_->addonManager().registerDefaultLoader(&registry);
    instance_->initialize();
    // The instance's own exec() is not used here; runUntil() turns the loop instead.
    instance_->setRunning(true);
    using fcitx::EventType;
    using fcitx::EventWatcherPhase;
    watchers_.push_back(instance_->watchEvent(EventType::InputContextCommitString, EventWatcherPhase::Default,
                                              [this](fcitx::Event& event) {
                                                  // One an addon accepted is not sent.
                                                  if (event.accepted()) return;
                                                  auto& commit = static_cast<fcitx::CommitStringEvent&>(event);
                                                  // Null for an input context that belongs to no
                                                  // field; such a commit is ignored.
                                                  if (auto* field = fieldOf(commit.inputContext())) {
                                                      field->received_.push_back("commit " + commit.text());
                                                      field->typed(commit.text());
                                                  }
                                              }));
    watchers_.push_back(instance_->watchEvent(
        EventType::InputContextForwardKey, EventWatcherPhase::Default, [this](fcitx::Event& event) {
            auto& forwarded = static_cast<fcitx::ForwardKeyEvent&>(event);
            auto* field = fieldOf(forwarded.inputContext());
            // A forwarded key comes as a press and a release; only the press is recorded and
            // applied.
            if (!field || forwarded.isRelease()) return;
            field->received_.push_back("key " + forwarded.rawKey().toString());
            if (forwarded.rawKey().sym() == FcitxKey_BackSpace) {
                field->erased();
            } else if (const auto text = fcitx::Key::keySymToUTF8(forwarded.rawKey().sym()); !text.empty()) {
                field->typed(text);
            }
        }));
    // Searches from the first log line, so a start already logged during initialize() counts as
    // well.
    if (!waitForLog("Layout: initial layout is English")) throw std::runtime_error("the addon's engine did not start");
}

// The constructor is private, so make_unique cannot be used. Fields opened by earlier tests stay
// in fields_ until the destructor runs.
AddonInProcess& AddonInProcess::shared() {
    static const std::unique_ptr<AddonInProcess> fcitx(new AddonInProcess());
    fcitx->selectInputMethod("keyboard-us");
    return *fcitx;
}

// Tears down in dependency order: the input contexts go while the frontend that made them is
// alive, then the fields that point to them, then the watchers, and the instance last.
AddonInProcess::~AddonInProcess() {
    auto* frontend = instance_->addonManager().addon("testfrontend");
    for (const auto& field : fields_) frontend->call<fcitx::ITestFrontend::destroyInputContext>(field->ic_->uuid());
    fields_.clear();
    watchers_.clear();
    instance_.reset();
    // Must follow the instance's end, whose last lines still go to logLines_, and precede the
    // destruction of that stream as a member.
    fcitx::Log::setLogStream(std::cerr);
}

// Gives null when no field owns the context, so callers must check the result.
TestField* AddonInProcess::fieldOf(fcitx::InputContext* ic) {
    for (const auto& field : fields_)
        if (field->ic_ == ic) return field.get();
    return nullptr;
}

void AddonInProcess::heard(const std::string& line) {
    // testfrontend tells of a delete only in its log, and says nothing of the field it went to.
    constexpr std::string_view deleted = "DeleteSurrounding: ";
    // The delete is credited to the focused field; without one it is dropped.
    if (!line.starts_with(deleted) || !focused_) return;
    int offset = 0;
    unsigned int size = 0;
    // Both numbers must parse. "DeleteSurrounding: -1 1" gives offset -1 and size 1 and is
    // recorded as "delete -1 1".
    if (std::sscanf(line.c_str() + deleted.size(), "%d %u", &offset, &size) != 2) return;
    focused_->received_.push_back("delete " + std::to_string(offset) + " " + std::to_string(size));
    focused_->deleteAround(offset, size);
}

// Creates the context, sets its capabilities, fills and reports the text, and only then focuses,
// so the input method can already read the text when focus arrives. The returned reference stays
// valid when more fields open, since fields_ holds pointers.
TestField& AddonInProcess::openField(FieldOptions options) {
    auto* frontend = instance_->addonManager().addon("testfrontend");
    const auto uuid = frontend->call<fcitx::ITestFrontend::createInputContext>(options.program);
    auto* ic = instance_->inputContextManager().findByUUID(uuid);
    if (!ic) throw std::runtime_error("testfrontend made no input context");
    auto capabilities = options.capabilities;
    // A field that never reports must not claim surrounding text, so the flag is left out for it.
    if (options.reports != TestField::Reports::never) capabilities |= fcitx::CapabilityFlag::SurroundingText;
    ic->setCapabilityFlags(capabilities);
    auto& field = *fields_.emplace_back(new TestField(*ic, options.reports));
    // Counted in code points to put the cursor at the end: "привет" gives 6, though it takes 12
    // bytes.
    const auto length = static_cast<unsigned int>(fcitx::utf8::length(options.text));
    field.set(options.text, length);
    field.report();
    focus(field);
    return field;
}

void AddonInProcess::focus(TestField& field) {
    // The old field loses focus before the new one gains it; focusing the same field again sends
    // no focus-out.
    if (focused_ && focused_ != &field) focused_->ic_->focusOut();
    focused_ = &field;
    field.ic_->focusIn();
    runFor(10ms);
}

// Needs a focused field. The key is offered to the input method first, and whether the event came
// back filtered decides if the field types it.
void AddonInProcess::send(const fcitx::Key& key, bool isRelease) {
    fcitx::KeyEvent event(focused_->ic_, key, isRelease);
    focused_->ic_->keyEvent(event);
    // What the input method leaves alone, the application types.
    if (event.filtered() || isRelease) return;
    // Backspace edits instead of inserting, so it is handled before the lookup of a character.
    // That lookup skips keys held with Ctrl and characters below 0x20, such as a tab at 0x09.
    if (key.sym() == FcitxKey_BackSpace) {
        focused_->erased();
    } else if (const auto text = fcitx::Key::keySymToUTF8(key.sym());
               !text.empty() && !key.states().test(fcitx::KeyState::Ctrl) && fcitx::utf8::getChar(text) >= 0x20) {
        focused_->typed(text);
    }
}

void AddonInProcess::pressKey(const fcitx::Key& key) { send(key, false); }
void AddonInProcess::releaseKey(const fcitx::Key& key) { send(key, true); }

std::string AddonInProcess::inputMethod() { return instance_->inputMethod(focused_->ic_); }

// Running the loop briefly lets work queued by the switch happen before the caller goes on.
void AddonInProcess::selectInputMethod(const std::string& name) {
    instance_->setCurrentInputMethod(name);
    runFor(10ms);
}

// The empty layout tells keys() to use whichever layout is current at each character.
void AddonInProcess::type(std::string_view text, std::chrono::milliseconds interval) { keys("", text, interval); }

void AddonInProcess::keys(std::string_view layout, std::string_view text, std::chrono::milliseconds interval) {
    for (auto it = text.begin(); it != text.end();) {
        uint32_t character = 0;
        auto next = fcitx::utf8::getNextChar(it, text.end(), &character);
        it = next;
        // Read again for each character, because the one before may have made the addon switch
        // layouts. Any input method other than keyboard-ru counts as "us".
        const std::string current = inputMethod() == "keyboard-ru" ? "ru" : "us";
        const std::string keysOf = layout.empty() ? current : std::string(layout);
        const auto key = keyFor(keysOf, character, current);
        // Thrown at the character that cannot be typed; those before it have already reached the
        // field.
        if (!key) throw std::runtime_error("no key types that character in " + keysOf);
        const bool shift = key->states().test(fcitx::KeyState::Shift);
        // As in X, the state tells what was held before the event: the press of Shift carries no
        // Shift, its release does.
        if (shift) pressKey(fcitx::Key(FcitxKey_Shift_L, fcitx::KeyStates(), shiftCode));
        pressKey(*key);
        releaseKey(*key);
        if (shift) releaseKey(fcitx::Key(FcitxKey_Shift_L, fcitx::KeyState::Shift, shiftCode));
        // Gives the field its turn to report between keys.
        runFor(interval);
    }
}

// The hold is spent running the loop, so timers and other events go on while Shift is down.
void AddonInProcess::tapShift(std::chrono::milliseconds hold) {
    pressKey(fcitx::Key(FcitxKey_Shift_L, fcitx::KeyStates(), shiftCode));
    runFor(hold);
    releaseKey(fcitx::Key(FcitxKey_Shift_L, fcitx::KeyState::Shift, shiftCode));
}

// With the default hold of 30 ms, the second press comes at least 90 ms after the first: 30 held
// plus 60 between.
void AddonInProcess::doubleShift() {
    tapShift();
    runFor(60ms);
    tapShift();
}

// Reports come before the test of done, so done sees the fields up to date. Done is tested before
// the deadline, so even a zero limit gives one report and one check, though no event is handled
// then.
bool AddonInProcess::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto* loop = static_cast<sd_event*>(instance_->eventLoop().nativeHandle());
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // The applications' turn: fields report what changed.
        for (const auto& field : fields_) field->reportIfDue();
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        // The timeout is in microseconds: with no event the call returns after about 1 ms, so done
        // and the deadline are looked at again.
        sd_event_run(loop, 1000);
    }
}

void AddonInProcess::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

std::vector<std::string> AddonInProcess::log() const { return logLines_->lines(); }
// Take this before an action and pass it as from to the waits, so that older lines do not match.
std::size_t AddonInProcess::logSize() const { return logLines_->size(); }

bool AddonInProcess::waitForLog(std::string_view text, std::size_t from, std::chrono::milliseconds limit) {
    return runUntil(
        [&] {
            // Copied afresh on each pass to include lines logged since the last one. A from at or
            // past the end simply finds nothing yet.
            const auto lines = log();
            for (std::size_t i = from; i < lines.size(); ++i)
                if (lines[i].find(text) != std::string::npos) return true;
            return false;
        },
        limit);
}

bool AddonInProcess::waitForConversionEnd(std::size_t from, std::chrono::milliseconds limit) {
    return runUntil(
        [&] {
            const auto lines = log();
            for (std::size_t i = from; i < lines.size(); ++i) {
                const auto& line = lines[i];
                if (line.find("DoubleShift: ") == std::string::npos) continue;
                // These words mark an end, not a success: "complete" is also found in "not
                // complete". A true result therefore says only that the conversion is over.
                if (line.find("complete") != std::string::npos || line.find("nothing") != std::string::npos ||
                    line.find("skipping") != std::string::npos || line.find("unchanged") != std::string::npos)
                    return true;
            }
            return false;
        },
        limit);
}

}  // namespace parlivox::fcitx5::testing
