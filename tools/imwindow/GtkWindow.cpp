// SPDX-License-Identifier: GPL-3.0-or-later
// A GTK text window for tests of the input method, built for GTK 3 and for GTK 4 from this one
// file. It works the same on X11 and Wayland: what its fields hold goes to standard output, one
// line per change, and commands come on standard input, one per line:
//   text TEXT          the focused field's whole text (\n and \\ are escapes), caret at the end
//   select START LEN   select in the focused field, in characters
//   focus N            focus field N (from 0)
//   quit
// Output: "ready" once field 0 has the focus, "text N TEXT" after every change of field N,
// "ok" or "error ..." for each command, "key 0xSYM" with the keysym of every key press the window
// receives. Options: --fields N (1), --password (field 0 takes one).

#include "tools/imwindow/LineEscapes.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using parlivox::imwindow::escaped;
using parlivox::imwindow::unescaped;

struct Window {
    GtkWidget* window = nullptr;
    std::vector<GtkWidget*> fields;
    int focused = 0;
    bool ready = false;
    bool done = false;
    std::string pending;
};

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

const char* textOf(GtkWidget* field) {
#if GTK_MAJOR_VERSION >= 4
    return gtk_editable_get_text(GTK_EDITABLE(field));
#else
    return gtk_entry_get_text(GTK_ENTRY(field));
#endif
}

void setText(GtkWidget* field, const std::string& text) {
#if GTK_MAJOR_VERSION >= 4
    gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
#else
    gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
#endif
    gtk_editable_set_position(GTK_EDITABLE(field), -1);
}

void changed(GtkEditable* editable, gpointer data) {
    auto* window = static_cast<Window*>(data);
    for (std::size_t i = 0; i < window->fields.size(); ++i) {
        if (GTK_EDITABLE(window->fields[i]) == editable)
            say("text " + std::to_string(i) + " " + escaped(textOf(window->fields[i])));
    }
}

void sayKey(guint keyval) {
    char line[32];
    std::snprintf(line, sizeof line, "key 0x%x", keyval);
    say(line);
}

#if GTK_MAJOR_VERSION >= 4
gboolean keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer) {
    sayKey(keyval);
    return FALSE;
}
#else
gboolean keyPressed(GtkWidget*, GdkEventKey* event, gpointer) {
    sayKey(event->keyval);
    return FALSE;
}
#endif

void run(Window& window, const std::string& line) {
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    GtkWidget* field = window.fields[static_cast<std::size_t>(window.focused)];
    if (command == "text") {
        setText(field, unescaped(rest));
    } else if (command == "select") {
        int start = 0;
        int length = 0;
        if (std::sscanf(rest.c_str(), "%d %d", &start, &length) != 2) return say("error select START LEN");
        gtk_editable_select_region(GTK_EDITABLE(field), start, start + length);
    } else if (command == "focus") {
        const int index = std::atoi(rest.c_str());
        if (index < 0 || index >= static_cast<int>(window.fields.size())) return say("error no such field");
        window.focused = index;
        // Out and in again, so the input method hears it even for the field it had.
        gtk_window_set_focus(GTK_WINDOW(window.window), nullptr);
        gtk_window_present(GTK_WINDOW(window.window));
        gtk_widget_grab_focus(window.fields[static_cast<std::size_t>(index)]);
    } else if (command == "quit") {
        window.done = true;
    } else {
        return say("error unknown command: " + command);
    }
    say("ok");
}

gboolean readInput(GIOChannel*, GIOCondition, gpointer data) {
    auto* window = static_cast<Window*>(data);
    char buffer[4096];
    // What is there: GLib's channel reads would wait for a full buffer.
    const ssize_t count = read(0, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return TRUE;
    if (count <= 0) {
        window->done = true;
#if GTK_MAJOR_VERSION < 4
        gtk_main_quit();
#endif
        return FALSE;
    }
    window->pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = window->pending.find('\n')) != std::string::npos;) {
        const std::string line = window->pending.substr(0, end);
        window->pending.erase(0, end + 1);
        run(*window, line);
    }
#if GTK_MAJOR_VERSION < 4
    if (window->done) gtk_main_quit();
#endif
    return TRUE;
}

gboolean announce(gpointer data) {
    auto* window = static_cast<Window*>(data);
    if (window->ready) return FALSE;
    GtkWidget* field = window->fields.front();
#if GTK_MAJOR_VERSION >= 4
    // GTK 4 focuses the entry's text child, in an active window.
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->window));
    const bool focused = focus && (focus == field || gtk_widget_is_ancestor(focus, field)) &&
                         gtk_window_is_active(GTK_WINDOW(window->window));
#else
    const bool focused = gtk_widget_has_focus(field);
#endif
    if (!focused) return TRUE;
    window->ready = true;
    say("ready");
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    int fieldCount = 1;
    bool password = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0) password = true;
        if (std::strcmp(argv[i], "--fields") == 0 && i + 1 < argc) fieldCount = std::max(1, std::atoi(argv[++i]));
    }
    Window window;
#if GTK_MAJOR_VERSION >= 4
    gtk_init();
    window.window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_window_set_child(GTK_WINDOW(window.window), box);
#else
    gtk_init(&argc, &argv);
    window.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window.window), box);
#endif
    gtk_window_set_title(GTK_WINDOW(window.window), "parlivox-imwindow");
    gtk_window_set_default_size(GTK_WINDOW(window.window), 500, 120);
    for (int i = 0; i < fieldCount; ++i) {
        GtkWidget* field = gtk_entry_new();
        if (i == 0 && password) {
            gtk_entry_set_visibility(GTK_ENTRY(field), FALSE);
            gtk_entry_set_input_purpose(GTK_ENTRY(field), GTK_INPUT_PURPOSE_PASSWORD);
        }
        g_signal_connect(field, "changed", G_CALLBACK(changed), &window);
#if GTK_MAJOR_VERSION >= 4
        gtk_box_append(GTK_BOX(box), field);
#else
        gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
#endif
        window.fields.push_back(field);
    }
#if GTK_MAJOR_VERSION >= 4
    // Ahead of the fields: what reaches the window, before the input method's own handling.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), nullptr);
    gtk_widget_add_controller(window.window, keys);
#else
    g_signal_connect(window.window, "key-press-event", G_CALLBACK(keyPressed), nullptr);
#endif
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), readInput, &window);
#if GTK_MAJOR_VERSION >= 4
    gtk_window_present(GTK_WINDOW(window.window));
    gtk_widget_grab_focus(window.fields.front());
    g_timeout_add(10, announce, &window);
    while (!window.done) g_main_context_iteration(nullptr, TRUE);
#else
    gtk_widget_show_all(window.window);
    gtk_widget_grab_focus(window.fields.front());
    g_timeout_add(10, announce, &window);
    gtk_main();
#endif
    return 0;
}
