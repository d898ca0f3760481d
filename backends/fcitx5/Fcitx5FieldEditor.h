#pragma once

#include "backends/fcitx5/Fcitx5Pasteboard.h"
#include "platform/Event.h"
#include "runtime/Runtime.h"

#include <fcitx-utils/key.h>
#include <fcitx/inputcontext.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace parlivox::fcitx5 {

/// What the engine's synthetic key events do to the focused field through the input method.
/// Where the field reports its surrounding text, a Delete removes the character before the cursor
/// (all the code points of that character) and typed text is committed, each as it comes: Qt's
/// module applies a delete and a commit that arrive together in the wrong order. A paste replaces the
/// selection the surrounding text shows, or else commits over the one the field has. Where it does
/// not, erase and text travel as forwarded keys, with a commit only for a character no keysym
/// names. A paste counts as the pasteboard read once its text is committed.
/// A Wayland field is erased with BackSpace keys instead, and its selection replaced by the
/// commit alone: GTK 4.8 takes text-input-v3's delete lengths, which are bytes, for characters,
/// and Qt misplaces a delete around a selection over text-input-v2; either took text before the
/// word. The keys reach the field after any commit sent with them, so what follows an erase waits
/// until the field shows it (`erasedWaitLimit` at most).
/// Main thread only, and only after the key handler has returned: toolkits apply a commit made
/// inside it before a delete.
class Fcitx5FieldEditor {
public:
    static constexpr double erasedWaitLimit = 1.0;

    /// `sent` runs after each edit went to a field, with the text the field should then show
    /// before its cursor, when that is known.
    using Sent = std::function<void(const std::optional<std::string>& textBeforeCursor)>;
    Fcitx5FieldEditor(runtime::Runtime& runtime, Fcitx5Pasteboard& pasteboard, Sent sent = {})
        : runtime_(runtime), pasteboard_(pasteboard), sent_(std::move(sent)) {}
    ~Fcitx5FieldEditor();
    Fcitx5FieldEditor(const Fcitx5FieldEditor&) = delete;
    Fcitx5FieldEditor& operator=(const Fcitx5FieldEditor&) = delete;

    /// The field edits go to; none drops them.
    void setTarget(fcitx::InputContext* ic);
    fcitx::InputContext* target() const { return target_.get(); }

    /// From here to `endEdits()` the edits follow a copy of the text before the cursor, since the
    /// field reports its new text only later.
    void beginEdits();
    void endEdits();
    bool isEditing() const { return editing_; }
    /// Whether edits wait for the field to show an erase: its reports until then are the erase's.
    bool isWaitingForErase() const { return erased_.has_value(); }

    void apply(const platform::Event& event);
    /// Runs `task` once every edit so far has reached the field.
    void afterEdits(std::function<void()> task);
    /// The field reported its text: what waited for an erase to show goes out once it has.
    void fieldReported(const fcitx::InputContext& ic);

    /// Whether the field reports the text around its cursor.
    static bool hasSurroundingText(const fcitx::InputContext& ic);
    /// Whether the field is behind a Wayland text input, whose toolkits misread the protocol's
    /// delete lengths: it is erased with BackSpace keys, and its selection replaced by a commit alone.
    static bool behindWaylandTextInput(const fcitx::InputContext& ic);

private:
    void erase(fcitx::InputContext& ic);
    void type(fcitx::InputContext& ic, const std::string& text);
    void paste(fcitx::InputContext& ic);
    void forward(fcitx::InputContext& ic, const fcitx::Key& key);
    /// The text before the cursor as the edits so far left it; none without surrounding text.
    std::string* textBeforeCursor(fcitx::InputContext& ic);
    /// Tells `sent_` about an edit that just went out.
    void sent();
    /// Runs what waited for an erase, in order, until one waits again.
    void goOn();

    runtime::Runtime& runtime_;
    Fcitx5Pasteboard& pasteboard_;
    Sent sent_;
    fcitx::TrackableObjectReference<fcitx::InputContext> target_;
    bool editing_ = false;
    std::optional<std::string> before_;
    /// The text before the cursor once the keys' erase has reached the field; none while nothing waits.
    std::optional<std::string> erased_;
    std::deque<std::function<void()>> waiting_;
    std::shared_ptr<runtime::Timer> waitLimit_;
};

}  // namespace parlivox::fcitx5
