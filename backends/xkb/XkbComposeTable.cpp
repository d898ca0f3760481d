// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/xkb/XkbComposeTable.h"

#include "backends/xkb/XkbHandles.h"

#include <unicode/utf8.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace parlivox::xkb {

namespace {

/// Where Debian's libX11 keeps the Compose files of each locale.
constexpr const char* standardComposeFile = "/usr/share/X11/locale/en_US.UTF-8/Compose";
constexpr const char* standardLocale = "en_US.UTF-8";

void appendUtf8(std::string& out, char32_t scalar) {
    if (scalar == 0 || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return;
    char bytes[U8_MAX_LENGTH];
    std::size_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, scalar);
    out.append(bytes, length);
}

/// What a keysym types outside any sequence: a dead key its accent, the Compose key nothing.
char32_t typedAlone(xkb_keysym_t keysym) {
    if (isDeadKeysym(keysym)) return spacingCharacter(keysym);
    const char32_t scalar = xkb_keysym_to_utf32(keysym);
    return scalar < 0x20 || scalar == 0x7F ? 0 : scalar;
}

std::string currentLocale() {
    // The C locale is what a process has before it asks for the user's; the environment tells then.
    const char* set = std::setlocale(LC_CTYPE, nullptr);
    if (set != nullptr && std::strcmp(set, "C") != 0 && std::strcmp(set, "POSIX") != 0) return set;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

}  // namespace

/// The compiled table, one state reused for every feed, and the sequences handed out so far.
struct XkbComposeTable::Machine {
    ContextPtr context;
    ComposeTablePtr table;
    ComposeStatePtr state;
    std::vector<std::vector<xkb_keysym_t>> sequences;  // number - 1 -> its keysyms
    std::map<std::vector<xkb_keysym_t>, std::uint32_t> numbers;

    const std::vector<xkb_keysym_t>* keysymsOf(std::uint32_t sequence) const {
        if (sequence == 0 || sequence > sequences.size()) return nullptr;
        return &sequences[sequence - 1];
    }

    // Only sequences that are begun get a number; a table holds finitely many.
    std::uint32_t numberOf(const std::vector<xkb_keysym_t>& keysyms) {
        const auto [found, added] = numbers.try_emplace(keysyms, static_cast<std::uint32_t>(sequences.size() + 1));
        if (added) sequences.push_back(keysyms);
        return found->second;
    }

    std::string composedText() const {
        std::string text(64, '\0');
        int size = xkb_compose_state_get_utf8(state.get(), text.data(), text.size());
        if (size >= static_cast<int>(text.size())) {
            text.resize(static_cast<std::size_t>(size) + 1);
            size = xkb_compose_state_get_utf8(state.get(), text.data(), text.size());
        }
        text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        if (text.empty()) appendUtf8(text, xkb_keysym_to_utf32(xkb_compose_state_get_one_sym(state.get())));
        return text;
    }
};

XkbComposeTable::XkbComposeTable(Compile compile) : compile_(std::move(compile)) {}

XkbComposeTable::~XkbComposeTable() = default;

std::shared_ptr<const XkbComposeTable> XkbComposeTable::fromText(std::string_view text, const std::string& locale) {
    const std::string buffer(text);
    std::shared_ptr<const XkbComposeTable> table(new XkbComposeTable([buffer, locale](xkb_context* context) {
        return xkb_compose_table_new_from_buffer(context, buffer.data(), buffer.size(), locale.c_str(),
                                                 XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
    }));
    // libxkbcommon skips a bad line and goes on; a fixture with a typo must not pass for good.
    const bool loaded = table->load();
    std::lock_guard lock(table->mutex_);
    if (!loaded || !table->errors_.empty())
        throw ComposeError("Compose text does not compile" + (table->errors_.empty() ? "" : ": " + table->errors_));
    return table;
}

std::shared_ptr<const XkbComposeTable> XkbComposeTable::forLocale(std::string locale) {
    return std::shared_ptr<const XkbComposeTable>(new XkbComposeTable([locale](xkb_context* context) {
        return xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    }));
}

std::shared_ptr<const XkbComposeTable> XkbComposeTable::forCurrentLocale() { return forLocale(currentLocale()); }

std::shared_ptr<const XkbComposeTable> XkbComposeTable::standard() {
    static const std::shared_ptr<const XkbComposeTable> table(new XkbComposeTable([](xkb_context* context) {
        std::FILE* file = std::fopen(standardComposeFile, "r");
        if (file == nullptr) return static_cast<xkb_compose_table*>(nullptr);
        xkb_compose_table* compiled = xkb_compose_table_new_from_file(
            context, file, standardLocale, XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS);
        std::fclose(file);
        return compiled;
    }));
    return table;
}

bool XkbComposeTable::load() const {
    std::lock_guard lock(mutex_);
    return loadLocked();
}

bool XkbComposeTable::loadLocked() const {
    if (compiled_) return machine_ != nullptr;
    compiled_ = true;
    auto machine = std::make_unique<Machine>();
    machine->context.reset(xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (!machine->context) return false;
    // Collected for the error, never printed: a locale without a Compose file simply composes nothing.
    xkb_context_set_user_data(machine->context.get(), const_cast<XkbComposeTable*>(this));
    xkb_context_set_log_level(machine->context.get(), XKB_LOG_LEVEL_ERROR);
    xkb_context_set_log_fn(
        machine->context.get(), [](xkb_context* context, xkb_log_level, const char* format, va_list args) {
            auto* self = static_cast<XkbComposeTable*>(xkb_context_get_user_data(context));
            if (!self->errors_.empty()) return;
            char line[512];
            std::vsnprintf(line, sizeof line, format, args);
            self->errors_ = line;
            while (!self->errors_.empty() && (self->errors_.back() == '\n' || self->errors_.back() == ' '))
                self->errors_.pop_back();
        });
    machine->table.reset(compile_(machine->context.get()));
    if (!machine->table) return false;
    machine->state.reset(xkb_compose_state_new(machine->table.get(), XKB_COMPOSE_STATE_NO_FLAGS));
    if (!machine->state) return false;
    machine_ = std::move(machine);
    return true;
}

XkbComposeTable::Step XkbComposeTable::feed(std::uint32_t sequence, std::uint32_t keysym) const {
    std::lock_guard lock(mutex_);
    if (!loadLocked()) return {};
    Machine& machine = *machine_;
    const auto* waiting = machine.keysymsOf(sequence);
    // One state serves every caller: it is brought to the waiting sequence by feeding its keys again.
    xkb_compose_state_reset(machine.state.get());
    if (waiting != nullptr)
        for (const auto key : *waiting) xkb_compose_state_feed(machine.state.get(), key);
    if (xkb_compose_state_feed(machine.state.get(), keysym) == XKB_COMPOSE_FEED_IGNORED)
        return {Status::ignored, waiting != nullptr ? sequence : 0, {}};
    switch (xkb_compose_state_get_status(machine.state.get())) {
        case XKB_COMPOSE_COMPOSING: {
            std::vector<xkb_keysym_t> keys = waiting != nullptr ? *waiting : std::vector<xkb_keysym_t>{};
            keys.push_back(keysym);
            return {Status::composing, machine.numberOf(keys), {}};
        }
        case XKB_COMPOSE_COMPOSED:
            return {Status::composed, 0, machine.composedText()};
        case XKB_COMPOSE_CANCELLED: {
            Step step{Status::cancelled, 0, {}};
            if (waiting != nullptr)
                for (const auto key : *waiting) appendUtf8(step.text, typedAlone(key));
            return step;
        }
        case XKB_COMPOSE_NOTHING:
            break;
    }
    return {};
}

}  // namespace parlivox::xkb
