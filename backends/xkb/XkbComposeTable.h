// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/xkb/DeadKeys.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

struct xkb_context;
struct xkb_compose_table;

namespace parlivox::xkb {

/// Compose text that does not compile.
class ComposeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The Compose sequences with which X applications join a dead key (or the Compose key) and the
/// keys after it into one character, compiled by libxkbcommon. A sequence still waiting for keys
/// is named by a number, so a caller carries it from one key press to the next as a plain value:
/// the dead-key state of key translation. Safe to share between threads.
class XkbComposeTable {
public:
    enum class Status {
        ignored,    // the keysym plays no part in composing (a modifier); the sequence waits on
        nothing,    // no sequence was waiting and the keysym begins none
        composing,  // the sequence goes on and waits for more keys
        composed,   // the sequence is complete
        cancelled,  // the keysym does not continue the sequence, which is given up
    };
    struct Step {
        Status status = Status::nothing;
        /// The sequence waiting after this keysym; 0 when none is.
        std::uint32_t sequence = 0;
        /// Composed: what the sequence types. Cancelled: what its keys type on their own.
        std::string text;
    };

    /// The table of Compose text (tests use small ones), for a locale's `include "%L"`.
    /// Throws ComposeError when any line of it does not compile.
    static std::shared_ptr<const XkbComposeTable> fromText(std::string_view text,
                                                           const std::string& locale = "en_US.UTF-8");
    /// The table the user's X applications use for the locale: XCOMPOSEFILE, ~/.XCompose, then
    /// the system's file for the locale.
    static std::shared_ptr<const XkbComposeTable> forLocale(std::string locale);
    /// `forLocale` of the process's character-type locale, or of LC_ALL, LC_CTYPE or LANG while
    /// the process has not set one.
    static std::shared_ptr<const XkbComposeTable> forCurrentLocale();
    /// The system's table for English (en_US.UTF-8), without the user's own files, so it composes
    /// alike on every machine. One per process.
    static std::shared_ptr<const XkbComposeTable> standard();

    /// Whether a key with this keysym can begin a sequence: a dead key or the Compose key. The
    /// locale files also hold a few one-key substitutions (Arabic ligatures, Khmer digraphs) that
    /// no English or Russian layout types; they are left out so that other keys never pay for
    /// composing.
    static bool mayBegin(std::uint32_t keysym) { return isDeadKeysym(keysym) || keysym == XKB_KEY_Multi_key; }

    ~XkbComposeTable();
    XkbComposeTable(const XkbComposeTable&) = delete;
    XkbComposeTable& operator=(const XkbComposeTable&) = delete;

    /// Compiles the table now, if that has not happened yet; false when there is none to
    /// compile. Tables other than `fromText` compile when first fed: a locale's table takes a
    /// few milliseconds, paid once by the first dead key.
    bool load() const;

    /// Feeds the keysym of a key press to the sequence waiting (0 for none).
    Step feed(std::uint32_t sequence, std::uint32_t keysym) const;

private:
    using Compile = std::function<xkb_compose_table*(xkb_context*)>;
    struct Machine;

    explicit XkbComposeTable(Compile compile);
    bool loadLocked() const;

    Compile compile_;
    mutable std::mutex mutex_;
    mutable bool compiled_ = false;
    mutable std::unique_ptr<Machine> machine_;
    mutable std::string errors_;
};

}  // namespace parlivox::xkb
