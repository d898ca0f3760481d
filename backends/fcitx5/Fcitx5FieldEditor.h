// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/fcitx5/Fcitx5FieldText.h"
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
/// Typed text is always committed, each character as it comes (Qt's module applies a delete and a
/// commit that arrive together in the wrong order), except into an X11 field over the bus that
/// reports no text around its caret, which gets a forwarded key for a character a keysym names
/// (its toolkit applies a forwarded key after a commit sent before it). On Wayland a letter is
/// never forwarded: the compositor types a forwarded key with its own keymap, which may have no
/// such letter.
/// A Delete removes the character before the caret: over the bus, as a delete of its code points;
/// on Wayland, as a BackSpace key (GTK 4.8 takes text-input-v3's delete lengths, bytes, for
/// characters, and took text before the word). Toolkits apply a key after a commit that follows it
/// closely, so where the field reports its text, what follows an erase waits until the field
/// shows it; where it reports none, the commit follows the keys at once (the compositor passes
/// both on in order, and such clients apply them in order).
/// A paste replaces the selection the field's text shows, or else commits over the one the field
/// has (on Wayland always: Qt misplaces a delete around a selection over text-input-v2). It counts
/// as the pasteboard read once its text is committed.
/// Where the field reports its text, an edit has reached it once the field has reported after it;
/// every wait ends after `waitLimit`, and then what waited for an erase is dropped: typed over a
/// field that has not taken the erase, a word would land among the old one's letters.
/// Main thread only, and only after the key handler has returned: toolkits apply a commit made
/// inside it before a delete.
class Fcitx5FieldEditor {
public:
    static constexpr double waitLimit = 2.0;
    /// How long what follows BackSpace keys waits where nothing will show that the field took them.
    static constexpr double settleTime = 0.03;
    /// How long an erase waits for a field to tell its text before it goes on with what it knows.
    static constexpr double askLimit = 0.3;
    /// How long a field that does not show its erase, or report after the edits, stays silent
    /// before it is asked again: Firefox drops a BackSpace that comes with an input method's commit.
    static constexpr double askInterval = 0.3;
    /// How long characters for a Wayland field that tells nothing wait for more to go with them.
    static constexpr double gatherTime = 0.02;

    /// `sent` runs after each edit went to a field, with the text the field should then show
    /// before its cursor, when that is known.
    using Sent = std::function<void(const std::optional<std::string>& textBeforeCursor)>;
    Fcitx5FieldEditor(runtime::Runtime& runtime, Fcitx5Pasteboard& pasteboard, const Fcitx5FieldText& field,
                      Sent sent = {})
        : runtime_(runtime), pasteboard_(pasteboard), field_(field), sent_(std::move(sent)) {}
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
    bool isWaitingForErase() const { return asking_ || erased_.has_value(); }

    void apply(const platform::Event& event);
    /// Runs `task` once every edit so far has reached the field, with whether it did: false when
    /// the field showed no erase or no report after the last edit in time, or the field went.
    void afterEdits(std::function<void(bool reached)> task);
    /// The field reported its text: what waited for it goes on.
    void fieldReported(const fcitx::InputContext& ic);
    /// Whether the last character typed went to the field as a key, not as text: keys that
    /// follow it go the same way, else the field may apply them out of order.
    bool typedWithKeys() const { return typedWithKeys_; }

    /// Whether the field is behind a Wayland text input: erased with BackSpace keys, its selection
    /// replaced by a commit alone, and no letter forwarded.
    static bool behindWaylandTextInput(const fcitx::InputContext& ic);

private:
    void applyNow(fcitx::InputContext& ic, const platform::Event& event);
    void erase(fcitx::InputContext& ic);
    void type(fcitx::InputContext& ic, const std::string& text);
    void paste(fcitx::InputContext& ic);
    void forward(fcitx::InputContext& ic, const fcitx::Key& key);
    void commit(fcitx::InputContext& ic, const std::string& text);
    /// Characters for a Wayland field that tells nothing: one commit for them all, a moment later
    /// or before the next edit of another kind.
    void gather(const std::string& text);
    void commitGathered();
    /// The text before the cursor as the edits so far left it; none where it is not known.
    std::string* textBeforeCursor();
    /// Tells `sent_` about an edit that just went out.
    void sent();
    /// Whether edits wait: for the field to tell its text, to show an erase, or to settle.
    bool isWaiting() const { return asking_ || erased_ || settling_; }
    void startWaitLimit(double seconds);
    void stopWaitLimit();
    void settleAfterKeys();
    void askAgain();
    /// What waited to be sent goes nowhere.
    void dropEdits();
    /// These edits cannot reach the field as they should: none of the rest go out.
    void abandon();
    /// Runs what waited, in order, until something waits again.
    void goOn();

    struct Waiting {
        std::function<void()> edit;
        std::function<void(bool)> afterEdits;
        /// A BackSpace key of a Wayland field's erase: it goes out behind the erase's others at once.
        bool eraseKey = false;
    };

    runtime::Runtime& runtime_;
    Fcitx5Pasteboard& pasteboard_;
    const Fcitx5FieldText& field_;
    Sent sent_;
    fcitx::TrackableObjectReference<fcitx::InputContext> target_;
    bool editing_ = false;
    std::optional<std::string> before_;
    /// The text before the cursor once the keys' erase has reached the field; none while nothing waits.
    std::optional<std::string> erased_;
    /// Edits went to a field that reports its text, and it has not reported since.
    bool unconfirmed_ = false;
    /// Keys went to a field that will not show them: what follows waits for `settle_`.
    bool settling_ = false;
    std::shared_ptr<runtime::Timer> settle_;
    bool typedWithKeys_ = false;
    std::string gathered_;
    std::shared_ptr<runtime::Timer> gather_;
    /// This erase has asked the field for its text, and the answer is yet to come.
    bool asked_ = false;
    bool asking_ = false;
    /// A field that did not answer when asked.
    fcitx::TrackableObjectReference<fcitx::InputContext> silent_;
    /// The edits since `beginEdits()` gave up: the rest go nowhere.
    bool abandoned_ = false;
    /// An edit did not reach the field since the last `afterEdits` task ran.
    bool missed_ = false;
    std::deque<Waiting> waiting_;
    std::shared_ptr<runtime::Timer> waitLimit_;
    std::shared_ptr<runtime::Timer> askAgain_;
    bool heardSinceAsked_ = false;
};

}  // namespace parlivox::fcitx5
