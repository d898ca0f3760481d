// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/fcitx5/FcitxSession.h"
#include "support/fcitx5/ProgramTree.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

typedef struct _AtspiAccessible AtspiAccessible;

namespace parlivox::fcitx5::testing {

/// Debian's editors: GTK 3 (gedit), GTK 4 (GNOME Text Editor), Qt 5 (Kate) and LibreOffice Writer
/// with its GTK 3 interface.
enum class EditorKind { gedit, gnomeTextEditor, kate, writer };
const char* nameOf(EditorKind kind);
inline void PrintTo(EditorKind kind, std::ostream* out) { *out << nameOf(kind); }

/// An editor of Debian's with a new empty document, on a Wayland desktop with its input method as
/// a user has them, in a profile of its own. Its text is read back without a key: from the
/// focused text object the editor shows on the accessibility bus (a copy by select-all would be
/// keys of its own, which a busy editor takes out of order with the input method's). Stopped,
/// with what it started, when it goes.
class Editor {
public:
    /// Returns once the document takes keys; throws otherwise.
    Editor(EditorKind kind, FcitxSession& session);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    EditorKind kind() const { return kind_; }
    /// Everything the document holds (without the last line's end).
    std::string text();
    /// Where the caret is, in characters from the document's start; -1 when it does not say.
    int caret();
    /// Empties the document: over the accessibility bus, or else by select-all and BackSpace.
    void clear();

private:
    /// The document's focused text object on the accessibility bus; null until it shows one.
    AtspiAccessible* document();

    EditorKind kind_;
    FcitxSession& session_;
    std::filesystem::path profile_;
    std::unique_ptr<ProgramTree> program_;
    AtspiAccessible* document_ = nullptr;
};

}  // namespace parlivox::fcitx5::testing
