// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx/inputcontext.h>

#include <optional>
#include <string>
#include <string_view>

namespace parlivox::fcitx5 {

/// What the addon knows of the focused field's text around its caret, and how far a field's
/// report of it can be believed. A report shows the field as it was when the field sent it, which
/// may be before the user's last key or the addon's own last edit:
/// - a field that reports at all reports after each key that changes it; one whose last report
///   came before the user's last key (a terminal that reports its prompt once) is not believed;
/// - a report that does not show the addon's last edit was made before the edit arrived (Firefox
///   answers a commit with its text from before it): until one does, the addon's own idea of the
///   text before the caret holds;
/// - an input context that comes back after losing the focus may be another field (on wlroots one
///   input context serves every field of a seat) and what it reported may be the old field's:
///   only a report after its return counts;
/// - a selection is believed only from a field that has shown its reports follow it (a report
///   that changed since the focus came), never from a terminal's, whose selection is the
///   pointer's and whose reports may put the caret's anchor at the start of its line.
/// Main thread only.
class Fcitx5FieldText {
public:
    /// A field's text as it reported it: characters, counted in code points as fcitx5 counts them.
    struct State {
        std::string text;
        unsigned int cursor = 0;
        unsigned int anchor = 0;
        bool operator==(const State&) const = default;
        std::string beforeCursor() const;
        /// The text between the cursor and the anchor.
        std::string selectedText() const;
        /// Where the selection starts, in code points.
        unsigned int selectionStart() const;
    };

    /// Whether two texts before a caret are the same as a field reports them: LibreOffice leaves
    /// out the white space before the caret at the end of its paragraph.
    static bool sameBeforeCursor(std::string_view reported, std::string_view expected);

    /// What a report of the field's text says, as the focus, the user's keys and the addon's
    /// edits explain it.
    enum class Report {
        /// The first since the focus came, or the same as the one before.
        nothingNew,
        /// A key the user typed changed the field.
        typed,
        /// The addon's edits are on their way: the report is theirs, or older than they are.
        edited,
        /// No key and no edit explains it: a click moved the caret, another field took the
        /// focus, or the program changed the text itself.
        changedByItself,
    };

    /// The focus came to `ic`. `returned`: the same input context that lost it last. Returns
    /// whether the field is known to be the one that had the focus before: it came back and
    /// reported, since it went, exactly what it showed then.
    bool focusIn(const fcitx::InputContext& ic, bool returned);
    void focusOut();
    /// The field reported its text; nothing when it reported none.
    std::optional<Report> reported(const fcitx::InputContext& ic);
    /// The user typed a key that may change the field or move its caret.
    void typed();
    /// The field reset its input method: something else moved its caret.
    void reset() { unreportedKeys_ = 0; }
    /// The addon's edit went out; `textBeforeCursor` is what the field then shows before its
    /// caret, when known.
    void edited(const std::optional<std::string>& textBeforeCursor);

    /// What the field holds before its caret now, as far as it can be believed.
    std::optional<std::string> textBeforeCursor() const;
    /// The field's selection, where its reports can be believed for one.
    std::optional<State> selection() const;
    /// Whether the field has reported its text since it got the focus.
    bool hasReported() const { return last_.has_value(); }
    /// Whether the addon's last edits are still to show in the field's reports.
    bool awaitingEdits() const { return awaitingEdits_; }

private:
    /// The field's last report since the focus came; none before one.
    std::optional<State> last_;
    /// What it showed when it lost the focus.
    std::optional<State> left_;
    bool terminal_ = false;
    /// A report changed since the focus came: the field keeps its reports current.
    bool follows_ = false;
    /// A key came after the field's last report.
    bool keyAfterReport_ = false;
    /// Key presses not yet answered by a report that changed (a field reports late, and
    /// sometimes twice alike).
    unsigned int unreportedKeys_ = 0;
    bool awaitingEdits_ = false;
    std::optional<std::string> editedText_;
    /// What the field shows before its caret once it has the addon's last edits, until a report
    /// shows it.
    std::optional<std::string> editShown_;
    /// The last report changed the text and left the caret where it was.
    bool caretBehind_ = false;
};

}  // namespace parlivox::fcitx5
