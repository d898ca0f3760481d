// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5FieldEditor.h"

#include <optional>

#include "backends/fcitx5/Fcitx5KeyTranslator.h"
#include "backends/fcitx5/FcitxLogStream.h"
#include "platform/KeyCodes.h"
#include "text/Character.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace parlivox::fcitx5 {

namespace K = platform::KeyCodes;

namespace {

fcitx::Key backSpace() {
    return fcitx::Key(FcitxKey_BackSpace, fcitx::KeyStates(), Fcitx5KeyTranslator::physicalKeyCode(K::deleteKey));
}

/// Enter or Tab, handed on after a word the automatic mode converted: the field acts on the key.
std::optional<fcitx::Key> finishingKey(std::int64_t keyCode) {
    if (keyCode == K::returnKey) {
        return fcitx::Key(FcitxKey_Return, fcitx::KeyStates(), Fcitx5KeyTranslator::physicalKeyCode(K::returnKey));
    }
    if (keyCode == K::tab) {
        return fcitx::Key(FcitxKey_Tab, fcitx::KeyStates(), Fcitx5KeyTranslator::physicalKeyCode(K::tab));
    }
    return std::nullopt;
}

/// What the field last reported before its cursor.
std::string reportedBeforeCursor(const fcitx::InputContext& ic) {
    const auto& surrounding = ic.surroundingText();
    return Fcitx5FieldText::State{surrounding.text(), surrounding.cursor(), surrounding.anchor()}.beforeCursor();
}

}  // namespace

Fcitx5FieldEditor::~Fcitx5FieldEditor() {
    if (waitLimit_) waitLimit_->invalidate();
    if (askAgain_) askAgain_->invalidate();
    if (settle_) settle_->invalidate();
    if (gather_) gather_->invalidate();
}

void Fcitx5FieldEditor::setTarget(fcitx::InputContext* ic) {
    if (ic == target_.get()) return;
    commitGathered();
    target_ = ic ? ic->watch() : fcitx::TrackableObjectReference<fcitx::InputContext>();
    before_.reset();
    asked_ = false;
    abandoned_ = false;
    // The field the edits were for is gone: what waited to go there goes nowhere.
    if (isWaiting() || unconfirmed_ || !waiting_.empty()) {
        dropEdits();
        unconfirmed_ = false;
        missed_ = true;
        goOn();
    }
}

void Fcitx5FieldEditor::beginEdits() {
    editing_ = true;
    before_.reset();
    asked_ = false;
    abandoned_ = false;
    // What an earlier conversion's edits missed is no part of these.
    missed_ = false;
}

void Fcitx5FieldEditor::endEdits() {
    editing_ = false;
    before_.reset();
    asked_ = false;
    abandoned_ = false;
}

void Fcitx5FieldEditor::sent() {
    if (sent_) sent_(before_);
}

bool Fcitx5FieldEditor::behindWaylandTextInput(const fcitx::InputContext& ic) {
    // fcitx5's frontends for input-method-v2 (wlroots) and input-method-v1 (KWin).
    const std::string_view frontend = ic.frontend();
    return frontend == "wayland_v2" || frontend == "wayland";
}

std::string* Fcitx5FieldEditor::textBeforeCursor() {
    if (!editing_ || !before_) {
        auto text = field_.textBeforeCursor();
        if (!text) return nullptr;
        before_ = std::move(*text);
    }
    return &*before_;
}

void Fcitx5FieldEditor::afterEdits(std::function<void(bool reached)> task) {
    commitGathered();
    if (isWaiting() || unconfirmed_ || !waiting_.empty()) {
        waiting_.push_back({{}, std::move(task)});
        startWaitLimit(waitLimit);
        if (unconfirmed_) askAgain();
        return;
    }
    const bool reached = !missed_ && target_.get();
    missed_ = false;
    task(reached);
}

void Fcitx5FieldEditor::fieldReported(const fcitx::InputContext& ic) {
    if (&ic != target_.get()) return;
    heardSinceAsked_ = true;
    if (asking_) {
        // The field's answer shows its text now, whatever it reported before.
        asking_ = false;
        before_ = reportedBeforeCursor(ic);
    } else if (erased_) {
        if (!Fcitx5FieldText::sameBeforeCursor(reportedBeforeCursor(ic), *erased_)) return;
        erased_.reset();
    }
    // A report after an edit: the field has taken it, whether or not the report shows it yet.
    unconfirmed_ = false;
    stopWaitLimit();
    goOn();
}

void Fcitx5FieldEditor::abandon() {
    dropEdits();
    abandoned_ = true;
    missed_ = true;
}

void Fcitx5FieldEditor::dropEdits() {
    asking_ = false;
    erased_.reset();
    settling_ = false;
    std::erase_if(waiting_, [](const Waiting& waiting) { return waiting.edit != nullptr; });
}

void Fcitx5FieldEditor::startWaitLimit(double seconds) {
    if (waitLimit_) return;
    waitLimit_ = runtime_.scheduleTimer(seconds, false, [this] {
        waitLimit_.reset();
        if (asking_) {
            // A field that does not answer (Qt over KWin's text-input-v2) is edited from what it
            // reported last, and not asked again.
            FCITX_LOGC(parlivoxLog, Debug) << "Edit: the field did not tell its text in time";
            asking_ = false;
            if (auto* ic = target_.get()) silent_ = ic->watch();
            goOn();
            return;
        }
        if (erased_) {
            FCITX_LOGC(parlivoxLog, Debug) << "Edit: the field did not show its erase in time, nothing typed";
            abandon();
        } else {
            FCITX_LOGC(parlivoxLog, Debug) << "Edit: the field did not report its text after the edits in time";
        }
        unconfirmed_ = false;
        missed_ = true;
        goOn();
    });
}

void Fcitx5FieldEditor::stopWaitLimit() {
    if (askAgain_) {
        askAgain_->invalidate();
        askAgain_.reset();
    }
    if (!waitLimit_) return;
    waitLimit_->invalidate();
    waitLimit_.reset();
}

void Fcitx5FieldEditor::askAgain() {
    if (askAgain_) return;
    // Chromium tells its text after an input method's commit but not always after keys or after
    // the commits of a word: an empty commit now and then, while the field is to show an erase or
    // to report after the edits, has it say.
    // Only a field silent for a whole interval is asked: Firefox, which goes on reporting, drops
    // a BackSpace that comes with a commit of the input method's.
    askAgain_ = runtime_.scheduleTimer(askInterval, true, [this] {
        auto* ic = target_.get();
        if (!ic || (!erased_ && !unconfirmed_)) return;
        if (std::exchange(heardSinceAsked_, false)) return;
        commit(*ic, "");
        if (sent_) sent_(before_);
    });
}

void Fcitx5FieldEditor::goOn() {
    while (!waiting_.empty()) {
        auto& next = waiting_.front();
        if (isWaiting() && !(next.eraseKey && erased_ && !asking_ && !settling_)) break;
        if (next.edit) {
            auto edit = std::move(next.edit);
            waiting_.pop_front();
            edit();
            continue;
        }
        if (unconfirmed_) break;
        commitGathered();
        auto task = std::move(next.afterEdits);
        waiting_.pop_front();
        const bool reached = !missed_ && target_.get();
        missed_ = false;
        task(reached);
    }
    if (erased_ || (unconfirmed_ && !waiting_.empty())) {
        startWaitLimit(waitLimit);
    } else if (!isWaiting() && waiting_.empty()) {
        // Nothing waits: a limit left running would cut the next edits' wait short.
        stopWaitLimit();
    }
}

void Fcitx5FieldEditor::apply(const platform::Event& event) {
    auto* ic = target_.get();
    if (!ic || event.type() != platform::keyDown || abandoned_) return;
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    const bool shortcut = event.flags() & platform::EventFlags::command;
    // The erase's keys go out one after the other; everything else waits until the field shows
    // them, and what already waits goes first.
    const bool eraseKey = !shortcut && keyCode == K::deleteKey && behindWaylandTextInput(*ic);
    if (!waiting_.empty() || asking_ || ((erased_ || settling_) && !eraseKey)) {
        waiting_.push_back({[this, event] {
                                if (auto* field = target_.get()) applyNow(*field, event);
                            },
                            {},
                            eraseKey});
        return;
    }
    applyNow(*ic, event);
}

void Fcitx5FieldEditor::applyNow(fcitx::InputContext& ic, const platform::Event& event) {
    const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
    const bool character = !(event.flags() & platform::EventFlags::command) && keyCode != K::deleteKey &&
                           !finishingKey(keyCode) && !event.unicodeString().empty();
    if (!character) commitGathered();
    if (event.flags() & platform::EventFlags::command) {
        if (keyCode == K::v) paste(ic);
    } else if (keyCode == K::deleteKey) {
        erase(ic);
    } else if (const auto key = finishingKey(keyCode)) {
        FCITX_LOGC(parlivoxLog, Debug) << "Edit: the key that finished the word";
        ic.forwardKey(*key, false);
        ic.forwardKey(*key, true);
        sent();
    } else if (!event.unicodeString().empty()) {
        type(ic, text::fromUtf16(event.unicodeString()));
    }
}

void Fcitx5FieldEditor::settleAfterKeys() {
    // Nothing will show when the field has taken the keys: what follows them goes a moment later,
    // so that the keys are not in the field's hands together with a commit, which it would apply
    // first.
    settling_ = true;
    if (settle_) settle_->invalidate();
    settle_ = runtime_.scheduleTimer(settleTime, false, [this] {
        settle_.reset();
        settling_ = false;
        goOn();
    });
}

void Fcitx5FieldEditor::erase(fcitx::InputContext& ic) {
    const bool wayland = behindWaylandTextInput(ic);
    if (wayland && !asked_ && !erased_ && field_.textBeforeCursor() && !(silent_.isValid() && silent_.get() == &ic)) {
        // Firefox answers the input method's commits with its text from before them and then
        // tells nothing, not even of keys, until the input method sends again: an empty commit
        // has the field tell its text as it is now, and its later changes again.
        asked_ = true;
        asking_ = true;
        commit(ic, "");
        if (sent_) sent_(std::nullopt);
        waiting_.push_front({[this] {
                                 if (auto* field = target_.get()) erase(*field);
                             },
                             {},
                             true});
        startWaitLimit(askLimit);
        return;
    }
    auto* before = textBeforeCursor();
    if (!before) {
        forward(ic, backSpace());
        if (wayland) settleAfterKeys();
        return;
    }
    // One character is a whole grapheme, made of as many code points as it has.
    const auto lengths = text::characterLengths(*before);
    // The erase's Deletes come together: when the field holds fewer characters before its caret
    // than they would take, it does not hold the word the engine means (a click moved the caret
    // and the field told nothing), and nothing of it is touched.
    const auto deletes = 1 + static_cast<std::size_t>(std::count_if(waiting_.begin(), waiting_.end(),
                                                                    [](const Waiting& w) { return w.eraseKey; }));
    if (lengths.size() < (erased_ ? 1 : deletes)) {
        FCITX_LOGC(parlivoxLog, Debug) << "Edit: the field holds less before its caret than the erase takes, "
                                          "nothing erased or typed";
        abandon();
        return;
    }
    const std::size_t bytes = lengths.back();
    if (wayland) {
        FCITX_LOGC(parlivoxLog, Debug) << "Edit: BackSpace";
        ic.forwardKey(backSpace(), false);
        ic.forwardKey(backSpace(), true);
        before->resize(before->size() - bytes);
        erased_ = *before;
        startWaitLimit(waitLimit);
        askAgain();
        sent();
        return;
    }
    const auto codePoints = static_cast<unsigned int>(fcitx::utf8::length(before->substr(before->size() - bytes)));
    FCITX_LOGC(parlivoxLog, Debug) << "Edit: delete " << codePoints << " code point(s) before the cursor";
    ic.deleteSurroundingText(-static_cast<int>(codePoints), codePoints);
    before->resize(before->size() - bytes);
    sent();
}

void Fcitx5FieldEditor::type(fcitx::InputContext& ic, const std::string& text) {
    asked_ = false;
    typedWithKeys_ = false;
    if (auto* before = textBeforeCursor()) {
        commitGathered();
        commit(ic, text);
        before->append(text);
        if (behindWaylandTextInput(ic)) unconfirmed_ = true;
        sent();
        return;
    }
    if (!behindWaylandTextInput(ic)) {
        // A key names one code point; a character of several goes as a commit.
        const auto character = text::characters(text);
        if (character.size() == 1 && character.front().scalarCount() == 1) {
            const auto sym = fcitx::Key::keySymFromUnicode(character.front().firstScalar());
            if (sym != FcitxKey_None) {
                typedWithKeys_ = true;
                forward(ic, fcitx::Key(sym));
                return;
            }
        }
    }
    if (behindWaylandTextInput(ic)) {
        // foot drops a commit that reaches it after it told the compositor of its caret again
        // (its text-input-v3 serial), as it does after each character it shows.
        gather(text);
    } else {
        commit(ic, text);
    }
    if (sent_) sent_(std::nullopt);
}

void Fcitx5FieldEditor::gather(const std::string& text) {
    gathered_ += text;
    if (gather_) gather_->invalidate();
    gather_ = runtime_.scheduleTimer(gatherTime, false, [this] {
        gather_.reset();
        commitGathered();
    });
}

void Fcitx5FieldEditor::commitGathered() {
    if (gather_) {
        gather_->invalidate();
        gather_.reset();
    }
    if (gathered_.empty()) return;
    const auto text = std::exchange(gathered_, {});
    if (auto* ic = target_.get()) {
        commit(*ic, text);
        // Out now (a timer's commit waits for nothing else to send it), and the field's reports
        // from before it are not believed.
        if (sent_) sent_(std::nullopt);
    } else {
        missed_ = true;
    }
}

void Fcitx5FieldEditor::commit(fcitx::InputContext& ic, const std::string& text) {
    // A field without the focus drops it.
    if (!ic.hasFocus()) missed_ = true;
    FCITX_LOGC(parlivoxLog, Debug) << "Edit: commit " << text.size() << " byte(s)";
    ic.commitString(text);
}

void Fcitx5FieldEditor::paste(fcitx::InputContext& ic) {
    asked_ = false;
    const auto text = pasteboard_.string();
    if (!text) return;
    if (const auto selection = field_.selection(); selection && !behindWaylandTextInput(ic)) {
        const auto start = selection->selectionStart();
        ic.deleteSurroundingText(static_cast<int>(start) - static_cast<int>(selection->cursor),
                                 std::max(selection->cursor, selection->anchor) - start);
    }
    // Otherwise the field replaces its own selection on commit.
    commit(ic, *text);
    pasteboard_.pasted();
    before_.reset();
    if (sent_) sent_(std::nullopt);
}

void Fcitx5FieldEditor::forward(fcitx::InputContext& ic, const fcitx::Key& key) {
    FCITX_LOGC(parlivoxLog, Debug) << "Edit: forward a key, the field's text around its caret is not known";
    ic.forwardKey(key, false);
    ic.forwardKey(key, true);
    if (sent_) sent_(std::nullopt);
}

}  // namespace parlivox::fcitx5
