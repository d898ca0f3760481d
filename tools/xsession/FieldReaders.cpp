// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/FieldReaders.h"

#include "backends/atspi/AtspiAccessibility.h"

#include <glib.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace parlivox::xsession {

namespace {

// Three ways to read a field's text without touching it. PageTitleReader fetches the window's
// _NET_WM_NAME on each call and picks one key's value out of it, the keys being the letters this
// function gives. AccessibleReader asks a process's focused object for its value through one
// Service that the live readers share, so the field asked for plays no part. TerminalRecording
// builds a shell command that appends the terminal's input to a file, then replays those bytes
// from the offset that restart() last noted. Each answers none when it cannot tell, and callers
// are expected to ask again.
std::string_view keyOf(Field field) {
    switch (field) {
        case Field::text:
            return "t";
        case Field::line:
            return "i";
        case Field::editable:
            return "c";
        case Field::password:
            return "p";
    }
    return "t";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Turns %XX back into bytes, so "a%20b" gives "a b" and "%C3%A9" the two bytes of one UTF-8
// character. A malformed sequence makes the whole value none rather than a partly decoded text.
std::optional<std::string> uriDecoded(std::string_view encoded) {
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            text += encoded[i];
            continue;
        }
        // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 gives none, while "%41" has
        // size 3 and passes.
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

}  // namespace

PageTitleReader::PageTitleReader(const std::string& display, xcb_window_t window)
    : connection_(display), window_(window) {}

// An empty field and an unknown one differ: from "pv:t=a%20b&i= Browser", "t" gives "a b", "i" an
// empty string and "c" none.
std::optional<std::string> PageTitleReader::valueIn(std::string_view title, std::string_view key) {
    // "pv:..." up to the browser's own words after it, which a space begins: the values have none.
    const auto start = title.find("pv:");
    if (start == std::string_view::npos) return std::nullopt;
    auto values = title.substr(start + 3);
    values = values.substr(0, values.find(' '));
    for (std::size_t at = 0; at <= values.size();) {
        // Without the min, the last pair's end would be npos, and npos + 1 wraps to 0, starting
        // the loop over. With it, `at` ends one past the size and the loop stops.
        const auto end = std::min(values.find('&', at), values.size());
        const auto pair = values.substr(at, end - at);
        // The '=' must follow the key directly, so that "t" does not match a pair such as "tx=1".
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
            return uriDecoded(pair.substr(key.size() + 1));
        if (pair == key) return std::string();
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> PageTitleReader::text(Field field) {
    const auto title = connection_.textProperty(window_, "_NET_WM_NAME");
    if (!title) return std::nullopt;
    return valueIn(*title, keyOf(field));
}

// The page gives the focus as a value like any other, under "f", and that value is one of the keys
// from keyOf(). None also when it matches no field's key.
std::optional<Field> PageTitleReader::focused() {
    const auto title = connection_.textProperty(window_, "_NET_WM_NAME");
    const auto id = title ? valueIn(*title, "f") : std::nullopt;
    if (!id) return std::nullopt;
    for (const Field field : {Field::text, Field::line, Field::editable, Field::password})
        if (keyOf(field) == *id) return field;
    return std::nullopt;
}

struct AccessibleReader::Service {
    explicit Service(const PrivateDesktop& desktop) : display(desktop.display()) {
        // The environment has to be set before the accessibility object is made below, as libatspi
        // finds its bus through it. An inherited AT_SPI_BUS_ADDRESS would take precedence over the
        // session bus, so it goes.
        setenv("DBUS_SESSION_BUS_ADDRESS", desktop.sessionBusAddress().c_str(), 1);
        setenv("DISPLAY", desktop.display().c_str(), 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        // Applications busy with a conversion answer late: a read waits, then tries again soon.
        accessibility.emplace(atspi::AtspiAccessibility::Options{
            .trusted = [] { return true; },
            .deadline = std::chrono::milliseconds(1000),
            .quarantine = std::chrono::milliseconds(100),
        });
    }

    /// Made for the first reader; libatspi does not connect again to another bus once it has
    /// connected to one.
    static std::shared_ptr<Service> of(const PrivateDesktop& desktop) {
        // Weak, so that the Service goes with its last reader; connectedTo stays, and still
        // refuses another display after that. It is set only once a Service has been made.
        static std::weak_ptr<Service> current;
        static std::string connectedTo;
        if (!connectedTo.empty() && connectedTo != desktop.display())
            throw std::logic_error("this process reads one desktop's accessibility bus only");
        auto service = current.lock();
        if (!service) {
            service = std::make_shared<Service>(desktop);
            current = service;
            connectedTo = desktop.display();
        }
        return service;
    }

    std::string display;
    std::optional<atspi::AtspiAccessibility> accessibility;
};

AccessibleReader::AccessibleReader(const PrivateDesktop& desktop, pid_t process)
    : service_(Service::of(desktop)), process_(process) {}

AccessibleReader::~AccessibleReader() = default;

std::optional<std::string> AccessibleReader::text(Field) {
    // What the bus delivered meanwhile: where the focus went.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    namespace AX = platform::AXAttribute;
    auto& accessibility = *service_->accessibility;
    auto focused = accessibility.applicationElement(process_)->copyAttributeValue(AX::focusedUIElement);
    if (focused.error != platform::AXError::success || !focused.value) {
        // No focus is known yet: this asks for it to be looked for, and the read reports none,
        // leaving it to a later one.
        accessibility.findFocus(process_);
        return std::nullopt;
    }
    const auto* element = std::get_if<platform::AccessibilityElementRef>(&*focused.value);
    if (!element || !*element) return std::nullopt;
    const auto value = (*element)->copyAttributeValue(AX::value);
    if (value.error != platform::AXError::success || !value.value) return std::nullopt;
    const auto* text = std::get_if<std::string>(&*value.value);
    if (!text) return std::nullopt;
    return *text;
}

TerminalRecording::TerminalRecording(std::filesystem::path file) : file_(std::move(file)) {}

// Inside single quotes the shell takes everything literally except the quote itself, which closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(std::string_view word) {
    std::string result = "'";
    for (const char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string TerminalRecording::command() const {
    // Raw: no echo, no line editing, and Ctrl+C is a byte like any other instead of a signal.
    const std::string recording = shellQuoted(file_.string());
    // The order matters to isReady(): the && lets the file appear only after stty has succeeded,
    // so no recorded byte was subject to echo or line editing. exec puts cat in the shell's place.
    return "stty raw -echo && : > " + recording + " && exec cat >> " + recording;
}

bool TerminalRecording::isReady() const { return std::filesystem::exists(file_); }

std::string TerminalRecording::bytes() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> TerminalRecording::text(Field) {
    if (!isReady()) return std::nullopt;
    const std::string all = bytes();
    // substr throws when it starts past the end, hence the min: a file shorter than the noted
    // offset reads as empty text.
    return shown(std::string_view(all).substr(std::min(from_, all.size())));
}

// The recording itself is never cut; only the starting offset moves. Before the file exists,
// bytes() is empty and the offset is 0.
void TerminalRecording::restart() { from_ = bytes().size(); }

std::string TerminalRecording::shown(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Terminals send either DEL or BS for BackSpace. After C3 A9, the loop drops A9 and the
        // next line C3, so the whole character goes; on empty text nothing happens.
        if (byte == 0x7F || byte == 0x08) {
            // One character back: its continuation bytes and its lead byte.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
            if (!text.empty()) text.pop_back();
        } else if (byte == '\r') {
            text += '\n';
        } else if (byte < 0x20) {
            // Adding 0x40 gives the caret letter: 0x03 becomes ^C and 0x16 ^V. A line feed byte,
            // 0x0A, shows as ^J, as only Return becomes a new line.
            text += '^';
            text += static_cast<char>(byte + 0x40);
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace parlivox::xsession
