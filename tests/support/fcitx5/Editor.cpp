// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/Editor.h"

#include "platform/KeyCodes.h"
#include "tools/xsession/Wait.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

namespace fs = std::filesystem;
namespace K = platform::KeyCodes;

namespace {

// Writer as a user of the tests needs it: no tip of the day, no first start, and no autocorrect
// that would change the words compared (capitals at a sentence's start, completion).
constexpr const char* writerSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupInstCompleted" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/AutoCorrect"><prop oor:name="CapitalAtStartSentence" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/AutoCorrect"><prop oor:name="TwoInitialCapitals" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Completion"><prop oor:name="Enable" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/AutoFunction/Format/Option"><prop oor:name="CapitalStartSentence" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

/// The address of the session's accessibility bus, which the session bus starts when asked; ""
/// when it cannot. Asked on a connection of its own: a process's shared one may be to the bus
/// of a session gone.
std::string accessibilityBusOf(const std::string& sessionBus) {
    // GLib expects an error pointer to be null when a call gets it. A failed connection returns at
    // once, so the same variable is still null for the second call.
    GError* error = nullptr;
    // The message bus flag makes GDBus introduce itself to the bus with Hello, without which the
    // bus would not pass on the call below; the client flag selects the side it plays in
    // authentication.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        sessionBus.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return {};
    }
    // The wait is limited to 10000 milliseconds, which leaves the bus time to start the service
    // that answers. The expected type "(s)" makes any other reply an error, so the unpacking below
    // can rely on it.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    std::string address;
    if (reply) {
        const gchar* text = nullptr;
        // The "&s" format lends a pointer into the reply, so the text is copied into the string
        // before the reply is released.
        g_variant_get(reply, "(&s)", &text);
        address = text ? text : "";
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return address;
}

/// libatspi, connected to the session's accessibility bus: it takes its bus from the process's
/// environment, and again after atspi_exit (a benchmark's process has one session after another).
void connectAccessibility(const std::string& sessionBus) {
    // One connection serves the whole process, and editors of the same session share it. The
    // address is stored at the very end, so an attempt that threw is not taken for a connection
    // later.
    static std::string connected;
    if (connected == sessionBus) return;
    // atspi_init does nothing when the library is already initialised, so moving to another
    // session's bus needs the exit first.
    if (!connected.empty()) atspi_exit();
    // These variables are set for the whole test process, since libatspi reads them from there;
    // they stay set after the function returns.
    setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
    const auto accessibilityBus = accessibilityBusOf(sessionBus);
    if (accessibilityBus.empty()) throw std::runtime_error("the session bus gave no accessibility bus");
    setenv("AT_SPI_BUS_ADDRESS", accessibilityBus.c_str(), 1);
    unsetenv("DISPLAY");
    // Every question reaches the application, not a cache of what it said before.
    setenv("ATSPI_NO_CACHE", "1", 1);
    // atspi_init gives 0 when it has initialised and 1 when that was done before, so larger values
    // are the failures.
    if (atspi_init() > 1) throw std::runtime_error("libatspi did not connect to the accessibility bus");
    // Both limits are in milliseconds: the first bounds a single call, the second the extra
    // patience shown to an application that has just started. An editor that hangs then cannot
    // block a test for good.
    atspi_set_timeout(2000, 2000);
    connected = sessionBus;
}

// Collects a process and its descendants: if 100 started 101 and that started 102, the result is
// all three. A pid is queued when it is new to the set, so none is visited twice. It is a
// snapshot, and processes started later are missing from it.
std::set<pid_t> treeOf(pid_t pid) {
    std::set<pid_t> tree{pid};
    std::vector<pid_t> queue{pid};
    while (!queue.empty()) {
        const auto next = queue.back();
        queue.pop_back();
        for (const auto& child : xsession::childrenOf(next))
            if (tree.insert(child.pid).second) queue.push_back(child.pid);
    }
    return tree;
}

// An object that gives no state set, such as one that has just gone, counts as not focused. The
// set is owned here and released.
bool isFocused(AtspiAccessible* object) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states) g_object_unref(states);
    return focused;
}

/// The focused object of an application, walking its tree (GTK 4 and Qt offer no search).
AtspiAccessible* searchFocused(AtspiAccessible* application) {
    // The queue owns one reference to each object in it. The application belongs to the caller, so
    // it gets an extra reference that the release at the end can take back.
    std::vector<AtspiAccessible*> queue{static_cast<AtspiAccessible*>(g_object_ref(application))};
    AtspiAccessible* found = nullptr;
    // The vector grows while it is walked, hence an index and not an iterator. Objects are visited
    // level by level, and the limit of 3000 bounds the calls over the bus when a tree is very
    // large.
    for (std::size_t next = 0; next < queue.size() && next < 3000 && !found; ++next) {
        if (isFocused(queue[next])) {
            // A second reference for the caller, which survives the release of the queue below.
            found = static_cast<AtspiAccessible*>(g_object_ref(queue[next]));
            break;
        }
        // On an error the count is -1 and the loop below does not run, so an object that fails to
        // answer is treated as one without children.
        const int children = atspi_accessible_get_child_count(queue[next], nullptr);
        for (int index = 0; index < children; ++index)
            if (auto* child = atspi_accessible_get_child_at_index(queue[next], index, nullptr)) queue.push_back(child);
    }
    for (auto* object : queue) g_object_unref(object);
    return found;
}

/// The focused object of an application, as it finds it in its own tree where it can.
AtspiAccessible* focusedIn(AtspiAccessible* application) {
    // A null interface means that the application offers no search of its own, and the tree is
    // walked from here instead. An interface that is returned is a reference to release.
    AtspiCollection* collection = atspi_accessible_get_collection_iface(application);
    if (!collection) return searchFocused(application);
    AtspiStateSet* focused = atspi_state_set_new(nullptr);
    atspi_state_set_add(focused, ATSPI_STATE_FOCUSED);
    // The rule asks for the focused state alone: attributes, roles and interfaces are null and so
    // set no condition, and the last argument leaves the rule uninverted.
    AtspiMatchRule* rule =
        atspi_match_rule_new(focused, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                             ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
    // The 1 limits the answer to one match, so the application can stop at the first focused
    // object instead of sending a list.
    GArray* matches =
        atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, nullptr);
    AtspiAccessible* found = nullptr;
    // The array holds references. The first passes to the caller, any others are released, and
    // freeing the array afterwards frees its storage but not the objects.
    for (guint i = 0; matches && i < matches->len; ++i) {
        auto* object = g_array_index(matches, AtspiAccessible*, i);
        if (!found) {
            found = object;
        } else {
            g_object_unref(object);
        }
    }
    if (matches) g_array_free(matches, TRUE);
    g_object_unref(rule);
    g_object_unref(focused);
    g_object_unref(collection);
    // An empty or failed search is not taken as final: the walk gets its turn then too. Either way
    // the caller owns the result.
    return found ? found : searchFocused(application);
}

}  // namespace

const char* nameOf(EditorKind kind) {
    switch (kind) {
        case EditorKind::gedit:
            return "Gedit";
        case EditorKind::gnomeTextEditor:
            return "GnomeTextEditor";
        case EditorKind::kate:
            return "Kate";
        case EditorKind::writer:
            return "Writer";
    }
    return "?";
}

// The steps build on each other: the editor must have a focused input context before a key is
// typed, and the accessibility bus must be connected before the document can be read back.
Editor::Editor(EditorKind kind, FcitxSession& session) : kind_(kind), session_(session) {
    char name[] = "/tmp/parlivox-editor-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot make a profile directory");
    profile_ = name;
    auto environment = session.environment();
    std::vector<std::string> argv;
    // Stays empty except for Kate. An empty name makes the session accept any focused input
    // context; Kate's is looked up by name where the session can tell programs apart.
    std::string program;
    switch (kind) {
        case EditorKind::gedit:
            argv = {"gedit", "--standalone"};
            break;
        case EditorKind::gnomeTextEditor:
            argv = {"gnome-text-editor", "--standalone", "--ignore-session"};
            break;
        case EditorKind::kate:
            // Without a file it opens no document.
            argv = {"kate", "--new", (profile_ / "document.txt").string()};
            program = "kate";
            break;
        case EditorKind::writer:
            // A file stream does not create directories, and LibreOffice reads its settings from
            // the "user" folder inside the installation directory given below.
            fs::create_directories(profile_ / "user");
            std::ofstream(profile_ / "user/registrymodifications.xcu") << writerSettings;
            environment["SAL_USE_VCLPLUGIN"] = "gtk3";
            argv = {"libreoffice", "--writer", "--norestore", "--nologo",
                    "-env:UserInstallation=file://" + profile_.string()};
            break;
    }
    // Their settings in the profile, not the developer's.
    environment["HOME"] = profile_.string();
    try {
        program_ = std::make_unique<ProgramTree>(xsession::ProcessOptions{argv, environment});
        // The long limit covers a first start with an empty profile. When it passes, the editor's
        // stderr goes into the message.
        if (!session.waitForFocusedInputContext(program, 90s)) {
            std::string said;
            for (const auto& line : program_->process().stderrLines()) said += "\n  " + line;
            throw std::runtime_error(std::string(nameOf(kind)) + " has no focused input context" + said);
        }
        connectAccessibility(session.busAddress());
        // Keys reach the document, and its text comes back.
        session.keyboard().type("x");
        // Until the editor shows its document text() is empty, and each poll looks for the
        // document again. The exact comparison also fails if the key arrives twice or is changed.
        if (!xsession::waitUntil([&] { return text() == "x"; }, 30s, 100ms))
            throw std::runtime_error(std::string(nameOf(kind)) + " does not take keys into its document");
        // Takes the trial letter out again, so that the test starts with an empty document.
        clear();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the reference, the processes
        // and the directory are given up here, in the destructor's order.
        if (document_) g_object_unref(document_);
        program_.reset();
        fs::remove_all(profile_);
        throw;
    }
}

Editor::~Editor() {
    if (document_) g_object_unref(document_);
    program_.reset();
    std::error_code ignored;
    fs::remove_all(profile_, ignored);
}

// Looks the document up once and keeps the reference until the editor goes. Nothing is kept when
// the search fails, so the next call tries again. The pointer still belongs to the editor, and
// callers must not release it.
AtspiAccessible* Editor::document() {
    if (document_) return document_;
    // The process on the accessibility bus need not be the one started: a launcher such as
    // LibreOffice's runs the real program as a child. The tree is read anew for each search, as
    // that child may appear late.
    const auto tree = treeOf(program_->process().pid());
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int index = 0; index < count && !document_; ++index) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, nullptr);
        // An application can leave the bus between the count and this call, which then gives null.
        if (!application) continue;
        const auto process = static_cast<pid_t>(atspi_accessible_get_process_id(application, nullptr));
        if (tree.count(process)) {
            AtspiAccessible* focused = focusedIn(application);
            // The focused object must offer text. A button or a window that has the focus for a
            // moment is released and not kept as the document.
            AtspiText* text = focused ? atspi_accessible_get_text_iface(focused) : nullptr;
            if (text) {
                // The reference from the search moves into the member; the text interface was
                // needed for the check and is released.
                document_ = focused;
                g_object_unref(text);
            } else if (focused) {
                g_object_unref(focused);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return document_;
}

// An empty string stands for an empty document as well as for one that is not found or does not
// answer, so callers that need the difference have to wait for text they expect.
std::string Editor::text() {
    auto* object = document();
    if (!object) return {};
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text) return {};
    GError* error = nullptr;
    // The end offset -1 means up to the end of the text. The returned string is owned here and
    // freed after copying.
    gchar* all = atspi_text_get_text(text, 0, -1, &error);
    g_object_unref(text);
    if (error) {
        g_error_free(error);
        return {};
    }
    std::string result = all ? all : "";
    g_free(all);
    // One line end is taken off, not all of them: "hello\n" becomes "hello", and "a\n\n" becomes
    // "a\n".
    if (result.ends_with("\n")) result.pop_back();
    return result;
}

int Editor::caret() {
    auto* object = document();
    if (!object) return -1;
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (!text) return -1;
    GError* error = nullptr;
    const int offset = atspi_text_get_caret_offset(text, &error);
    g_object_unref(text);
    if (error) {
        g_error_free(error);
        return -1;
    }
    return offset;
}

// Tries the editable text interface first and accepts it after the document has read back as empty
// within 5 seconds. A missing interface, a refusal or a timeout leads to the keys below.
void Editor::clear() {
    // Over the accessibility bus where the document can be edited so (no key of the test's then
    // races the input method's), else as a user does it.
    if (auto* object = document()) {
        if (AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object)) {
            const bool done = atspi_editable_text_set_text_contents(editable, "", nullptr);
            g_object_unref(editable);
            if (done && xsession::waitUntil([&] { return text().empty(); }, 5s, 20ms)) return;
        }
    }
    // This path sends its keys and returns without reading the text back.
    auto& keyboard = session_.keyboard();
    keyboard.chord(K::control, K::a);
    keyboard.tap(TestKeyboard::physical(K::deleteKey));
}

}  // namespace parlivox::fcitx5::testing
