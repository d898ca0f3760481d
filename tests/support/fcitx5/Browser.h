// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/fcitx5/FcitxSession.h"
#include "support/fcitx5/FieldPage.h"
#include "support/fcitx5/ProgramTree.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <utility>

namespace parlivox::fcitx5::testing {

/// Chromium speaks text-input v1 unless told v3 (a compositor without v1, as sway, gets v3).
enum class BrowserKind { firefox, chromium, chromiumTextInputV3 };
const char* nameOf(BrowserKind kind);
inline void PrintTo(BrowserKind kind, std::ostream* out) { *out << nameOf(kind); }

/// A browser of Debian's on the page, in a profile of its own that shows no first-run pages, on a
/// Wayland desktop with its input method as a user has them. Stopped, with every process it
/// started, when it goes.
class Browser {
public:
    /// Returns once the page has loaded and its first field has the focus; throws otherwise.
    Browser(BrowserKind kind, FcitxSession& session, FieldPage& page);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    /// A click into the middle of a field, with the session's pointer.
    void click(PageField field);

private:
    /// Where the page's top left corner is on the output, found by moving the pointer over it.
    std::pair<int, int> pageOrigin();

    FcitxSession& session_;
    FieldPage& page_;
    std::filesystem::path profile_;
    std::unique_ptr<ProgramTree> program_;
    std::optional<std::pair<int, int>> origin_;
};

}  // namespace parlivox::fcitx5::testing
