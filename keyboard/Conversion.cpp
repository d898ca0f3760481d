// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/Conversion.h"

#include "keyboard/ClipboardManager.h"
#include "keyboard/FieldCheck.h"
#include "keyboard/KeySimulator.h"
#include "keyboard/LateCopyAnswer.h"
#include "keyboard/SelectionReader.h"
#include "logging/Logger.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "platform/KeyTranslation.h"
#include "platform/Platform.h"
#include "settings/SoundPlayer.h"
#include "text/Character.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

namespace parlivox {

using State = Conversion::State;

// The pasteboard is saved whole (every content type) and restored whole: saving only its plain
// text would destroy images, files or rich text the user had copied.

namespace {

/// Every change of state a conversion makes on its way. Besides these, every state but done goes to
/// done: a conversion ends there in many ways, and at once when its owner goes.
constexpr std::pair<State, State> transitions[] = {
    {State::awaitingDelayAndHold, State::awaitingHold},
    {State::awaitingDelayAndHold, State::awaitingDelay},
    {State::awaitingHold, State::choosingText},
    {State::awaitingDelay, State::choosingText},
    {State::choosingText, State::typing},
    {State::choosingText, State::awaitingCopy},
    {State::choosingText, State::awaitingPasteRead},
    {State::awaitingCopy, State::awaitingCopyKeyboardFree},
    {State::awaitingCopy, State::awaitingPasteRead},
    {State::awaitingCopyKeyboardFree, State::awaitingPasteRead},
    {State::awaitingCopyKeyboardFree, State::endingCopyWait},
    {State::awaitingPasteRead, State::settlingPaste},
};

[[maybe_unused]] bool isAllowed(State from, State to) {
    if (to == State::done && from != State::done) return true;
    return std::find(std::begin(transitions), std::end(transitions), std::pair{from, to}) != std::end(transitions);
}

void log(const std::string& message) { Logger::shared().log(message); }

platform::Pasteboard* pasteboard() { return platform::services().pasteboard; }

std::uint64_t readCount() { return pasteboard() ? pasteboard()->readCount() : 0; }
platform::Pasteboard::Writes writes() { return pasteboard() ? pasteboard()->writes() : platform::Pasteboard::Writes{}; }

/// Puts the user's pasteboard back as it was when `before` was taken, unless another program has
/// written to it since: what they put there stands, and nothing older comes back over it.
void restore(const std::optional<platform::Pasteboard::Contents>& saved, const platform::Pasteboard::Writes& before) {
    if (writes().byOthers != before.byOthers) return;
    if (saved) ClipboardManager::shared().restoreContents(*saved);
}

/// As restore(), for a pasteboard the application's answer to a copy filled: one that was empty
/// is emptied again.
void putBack(const std::optional<platform::Pasteboard::Contents>& saved, const platform::Pasteboard::Writes& before) {
    if (writes().byOthers != before.byOthers) return;
    if (saved) {
        ClipboardManager::shared().restoreContents(*saved);
    } else if (auto* board = pasteboard()) {
        board->clearContents();
    }
}

/// True when the shorter of the two texts ends the other, character for character.
bool endsAlike(std::string_view a, std::string_view b) {
    const auto first = text::characters(a);
    const auto second = text::characters(b);
    const auto n = std::min(first.size(), second.size());
    return std::equal(first.rbegin(), first.rbegin() + static_cast<std::ptrdiff_t>(n), second.rbegin());
}

bool isMouseDown(std::uint32_t type) {
    return type == platform::leftMouseDown || type == platform::rightMouseDown || type == platform::otherMouseDown;
}

/// A paste on its way: the user's pasteboard goes back after it whatever becomes of the
/// conversion, even when its owner is gone meanwhile.
struct PasteWait {
    std::weak_ptr<Conversion> conversion;
    const char* completionLine;
    std::optional<platform::Pasteboard::Contents> saved;
    platform::Pasteboard::Writes writesBefore;
    std::uint64_t readsBefore;
};

void awaitPasteRead(const std::shared_ptr<const PasteWait>& wait, double waited) {
    // The converted text is in the field only once the application has read it from the
    // pasteboard; a busy one reads it late, one that ignores the paste never does.
    auto& runtime = runtime::Runtime::shared();
    if (readCount() == wait->readsBefore) {
        if (waited < Conversion::clipboardAnswerLimit) {
            runtime.asyncAfter(Conversion::pastePollInterval,
                               [wait, waited] { awaitPasteRead(wait, waited + Conversion::pastePollInterval); });
            return;
        }
        log("DoubleShift: the application did not take the paste, nothing converted");
        putBack(wait->saved, wait->writesBefore);
        if (auto conversion = wait->conversion.lock()) conversion->pasteNotTaken();
        return;
    }
    if (auto conversion = wait->conversion.lock()) conversion->pasteTaken();
    runtime.asyncAfter(std::max(0.0, Conversion::pasteSettleTime - waited), [wait] {
        restore(wait->saved, wait->writesBefore);
        if (auto conversion = wait->conversion.lock()) conversion->pasteSettled();
        log(wait->completionLine);
    });
}

}  // namespace

const char* name(Conversion::State state) {
    switch (state) {
        case State::awaitingDelayAndHold:
            return "awaitingDelayAndHold";
        case State::awaitingHold:
            return "awaitingHold";
        case State::awaitingDelay:
            return "awaitingDelay";
        case State::choosingText:
            return "choosingText";
        case State::typing:
            return "typing";
        case State::awaitingCopy:
            return "awaitingCopy";
        case State::awaitingCopyKeyboardFree:
            return "awaitingCopyKeyboardFree";
        case State::endingCopyWait:
            return "endingCopyWait";
        case State::awaitingPasteRead:
            return "awaitingPasteRead";
        case State::settlingPaste:
            return "settlingPaste";
        case State::done:
            return "done";
    }
    return "done";
}

std::shared_ptr<Conversion> Conversion::start(const Engine& engine, Subject subject, Ended ended, Hear hear) {
    std::shared_ptr<Conversion> conversion(new Conversion(engine, subject, std::move(ended), std::move(hear)));
    conversion->begin();
    return conversion;
}

Conversion::Conversion(const Engine& engine, Subject subject, Ended ended, Hear hear)
    : engine_(engine),
      subject_(subject),
      ended_(std::move(ended)),
      hear_(std::move(hear)),
      state_(engine.events ? State::awaitingDelayAndHold : State::awaitingDelay) {}

void Conversion::moveTo(State next) {
    assert(isAllowed(state_, next));
    state_ = next;
    if (next == State::done) finish();
}

void Conversion::finish() {
    if (inputDuringOutput_) {
        // Where it landed among the converted text is not known: the word the buffer holds may not
        // be the one before the caret any more.
        log(prefix() + "other input reached the application during the conversion");
        forgetTyping();
    }
    heardBeforeOutput_.clear();
    if (handOn_ && engine_.events) {
        // The program's own now: the tap lets it pass, the field acts on it after the word.
        const auto keyCode = static_cast<std::uint16_t>(handOn_->integerValueField(platform::keyboardEventKeycode));
        for (const bool down : {true, false}) {
            if (auto key = engine_.events->createKeyboardEvent(keyCode, down)) {
                key->setFlags(handOn_->flags());
                key->setIntegerValueField(platform::eventSourceUserData, platform::syntheticEventTag);
                engine_.events->post(*key);
            }
        }
        handOn_.reset();
    }
    if (engine_.events) engine_.events->releaseUserInput();
    if (ended_) ended_();
}

bool Conversion::hasBegunOutput() const {
    switch (state_) {
        case State::awaitingDelayAndHold:
        case State::awaitingHold:
        case State::awaitingDelay:
            return false;
        case State::choosingText:
        case State::typing:
        case State::awaitingCopy:
        case State::awaitingCopyKeyboardFree:
        case State::endingCopyWait:
        case State::awaitingPasteRead:
        case State::settlingPaste:
        case State::done:
            return true;
    }
    return true;
}

std::function<void()> Conversion::later(void (Conversion::*input)()) {
    return [weak = weak_from_this(), input] {
        if (auto self = weak.lock()) std::invoke(input, self);
    };
}

void Conversion::begin() {
    // Keys typed from now on must reach the application after the converted text, not be erased
    // with the old word.
    if (engine_.events) engine_.events->holdUserInput(later(&Conversion::holdTookEffect));
    engine_.runtime.asyncAfter(startDelay, later(&Conversion::startDelayPassed));
}

void Conversion::startDelayPassed() {
    switch (state_) {
        case State::awaitingDelayAndHold:
            moveTo(State::awaitingHold);
            return;
        case State::awaitingDelay:
            chooseText();
            return;
        case State::awaitingHold:
        case State::choosingText:
        case State::typing:
        case State::awaitingCopy:
        case State::awaitingCopyKeyboardFree:
        case State::endingCopyWait:
        case State::awaitingPasteRead:
        case State::settlingPaste:
        case State::done:
            return;  // passed already, or cut short
    }
}

void Conversion::holdTookEffect() {
    switch (state_) {
        case State::awaitingDelayAndHold:
            moveTo(State::awaitingDelay);
            return;
        case State::awaitingHold:
            chooseText();
            return;
        case State::awaitingDelay:
        case State::choosingText:
        case State::typing:
        case State::awaitingCopy:
        case State::awaitingCopyKeyboardFree:
        case State::endingCopyWait:
        case State::awaitingPasteRead:
        case State::settlingPaste:
        case State::done:
            return;  // in effect already, or a hold let go at the end
    }
}

void Conversion::heard(std::uint32_t type, const platform::Event& event) {
    switch (state_) {
        case State::awaitingCopyKeyboardFree: {
            // Whatever the user does while the copy is awaited ends the wait; a Shift may begin the
            // next double Shift.
            copy_.heard.push_back(event);
            moveTo(State::endingCopyWait);
            engine_.runtime.async(later(&Conversion::typingEndsCopyWait));
            return;
        }
        case State::endingCopyWait:
            copy_.heard.push_back(event);
            return;
        case State::done:
            return;
        case State::awaitingDelayAndHold:
        case State::awaitingHold:
        case State::awaitingDelay:
        case State::choosingText:
        case State::typing:
        case State::awaitingCopy:
        case State::awaitingPasteRead:
        case State::settlingPaste:
            break;
    }
    if (type == platform::flagsChanged) return;  // a modifier types nothing by itself
    const bool keyDown = type == platform::keyDown;
    if (keyDown && ownShortcutKey_ && event.integerValueField(platform::keyboardEventKeycode) == *ownShortcutKey_ &&
        (event.flags() & platform::EventFlags::command)) {
        ownShortcutKey_.reset();
        return;
    }
    if (!keyDown && !isMouseDown(type)) return;
    // Before the output, what came can still be put in order with it; after, it cannot.
    if (hasBegunOutput()) {
        inputDuringOutput_ = true;
    } else {
        heardBeforeOutput_.push_back(event);
    }
}

void Conversion::copyLookDue() {
    switch (state_) {
        case State::awaitingCopy:
        case State::awaitingCopyKeyboardFree:
            break;
        case State::awaitingDelayAndHold:
        case State::awaitingHold:
        case State::awaitingDelay:
        case State::choosingText:
        case State::typing:
        case State::endingCopyWait:  // the user's input decided
        case State::awaitingPasteRead:
        case State::settlingPaste:
        case State::done:
            return;
    }
    copy_.waited = copy_.looked ? copy_.waited + copyPollInterval : std::max(copy_.waited, copyWait);
    copy_.looked = true;
    // The answer is the application in front taking the pasteboard; a busy one takes it late.
    const auto now = writes();
    if (now.byFrontmostApplication != copy_.writesBefore.byFrontmostApplication) {
        convertCopiedText();
        return;
    }
    if (now.byOthers != copy_.writesBefore.byOthers) {
        // Another program's copy, or a clipboard manager's: theirs is the user's pasteboard now.
        log("DoubleShift: another program changed the clipboard, nothing converted");
        moveTo(State::done);
        return;
    }
    if (copy_.waited < clipboardAnswerLimit) {
        if (state_ == State::awaitingCopy && engine_.events) {
            // Most often nothing is selected and no copy will come: the keyboard is the user's again
            // meanwhile, and what they type ends the wait.
            moveTo(State::awaitingCopyKeyboardFree);
            engine_.events->releaseUserInput();
        }
        engine_.runtime.asyncAfter(copyPollInterval, later(&Conversion::copyLookDue));
        return;
    }
    giveUpOnTheCopy();
    moveTo(State::done);
}

void Conversion::giveUpOnTheCopy() {
    log("DoubleShift: clipboard empty after copy, nothing to convert");
    if (writes().byFrontmostApplication != copy_.writesBefore.byFrontmostApplication) {
        // It came just now: the user's pasteboard goes back at once.
        putBack(copy_.saved, copy_.writesBefore);
    } else if (engine_.lateCopyAnswer) {
        // It may yet come, and must not replace the user's pasteboard then.
        engine_.lateCopyAnswer->await(std::move(copy_.saved), copy_.writesBefore);
    }
}

void Conversion::typingEndsCopyWait() {
    if (state_ != State::endingCopyWait) return;
    auto heard = std::move(copy_.heard);
    giveUpOnTheCopy();
    // What the owner does with the events may start the next conversion and let this one go.
    const auto self = shared_from_this();
    moveTo(State::done);
    // Typed after the keyboard was let go: the field has them, and now the buffer follows.
    if (hear_)
        for (auto& event : heard) hear_(event);
}

std::string Conversion::outcomeLine(KeySimulator::Delivery delivery) {
    switch (delivery) {
        case KeySimulator::Delivery::refused:
            return "other input reached the application first, nothing converted";
        case KeySimulator::Delivery::notShown:
            return "the field did not show the converted text, the conversion is not complete";
        case KeySimulator::Delivery::delivered:
            break;
    }
    return {};
}

void Conversion::typingDone(KeySimulator::Delivery delivery) {
    if (state_ != State::typing) return;
    if (delivery != KeySimulator::Delivery::delivered) {
        // Refused, nothing was erased: the word stays as it was typed, and so does its layout. Not
        // shown: what the field holds is not known, and the next double Shift must not erase by it.
        log(prefix() + outcomeLine(delivery));
        forgetTyping();
        if (layoutBefore_ && *layoutBefore_ != CurrentLayout::unknown)
            engine_.layoutMapping.switchKeyboardLayout(*layoutBefore_ == CurrentLayout::russian
                                                           ? ConversionDirection::toRussian
                                                           : ConversionDirection::toEnglish);
        moveTo(State::done);
        return;
    }
    // The keys held meanwhile come after the word, in its layout.
    if (!layoutBefore_) engine_.layoutMapping.switchKeyboardLayout(direction_);
    SoundPlayer::playLayoutSwitchSound();
    replaced_ = true;
    moveTo(State::done);
    log(completionLine());
}

const char* Conversion::completionLine() const {
    switch (subject_) {
        case Subject::selectionOrPhrase:
            return "DoubleShift: phrase conversion complete";
        case Subject::automaticWord:
            return "Auto: buffer conversion complete";
        case Subject::selectionOrWord:
            break;
    }
    return "DoubleShift: buffer conversion complete";
}

void Conversion::forgetTyping() {
    forgot_ = true;
    engine_.keyBuffer.clear();
    engine_.phraseBuffer.clear();
}

void Conversion::pasteTaken() {
    if (state_ != State::awaitingPasteRead) return;
    moveTo(State::settlingPaste);
    engine_.layoutMapping.switchKeyboardLayout(direction_);
    SoundPlayer::playLayoutSwitchSound();
    forgetTyping();
    // The keys typed meanwhile come after the paste, in the layout it switched to; the application
    // takes them in order, and they need no holding back while the paste settles.
    if (engine_.events) engine_.events->releaseUserInput();
}

void Conversion::pasteSettled() {
    if (state_ == State::settlingPaste) moveTo(State::done);
}

void Conversion::pasteNotTaken() {
    if (state_ == State::awaitingPasteRead) moveTo(State::done);
}

void Conversion::cutShort() {
    if (state_ != State::done) moveTo(State::done);
}

void Conversion::chooseText() {
    const auto before = assessInputBeforeOutput();
    const bool typedText =
        subject_ == Subject::selectionOrPhrase ? !engine_.phraseBuffer.isEmpty() : !engine_.keyBuffer.isEmpty();
    if (before.unaccountable || (!before.typed.empty() && !typedText)) {
        // Typing over a selection replaces it, and a copy would take what was typed: only an erase
        // of what was typed can count what came after it.
        stopForForeignInput();
        return;
    }
    moveTo(State::choosingText);
    switch (subject_) {
        case Subject::selectionOrWord:
            if (!before.typed.empty()) {
                convertBuffer(before.typed);
                return;
            }
            if (!tryConvertSelection()) convertBuffer({});
            return;
        case Subject::selectionOrPhrase:
            if (!before.typed.empty()) {
                convertPhrase(before.typed);
                return;
            }
            if (!tryConvertSelection()) convertPhrase({});
            return;
        case Subject::automaticWord:
            if (engine_.keyBuffer.isEmpty()) {
                moveTo(State::done);
                return;
            }
            convertBuffer(before.typed);
            return;
    }
}

Conversion::InputBeforeOutput Conversion::assessInputBeforeOutput() {
    auto& layouts = engine_.layoutMapping;
    InputBeforeOutput before;
    for (const auto& event : heardBeforeOutput_) {
        const auto flags = event.flags();
        const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
        const bool fromAnotherProgram =
            event.integerValueField(platform::eventSourceStateID) == platform::EventSourceState::privateState;
        if (event.type() != platform::keyDown || fromAnotherProgram ||
            (flags & (platform::EventFlags::command | platform::EventFlags::control)) ||
            keyCode == platform::KeyCodes::deleteKey || KeyBuffer::isWordBoundary(keyCode)) {
            before.unaccountable = true;
            break;
        }
        const auto& typed =
            layouts.charactersFromKeyCode(static_cast<std::uint16_t>(keyCode), platform::modifierStateFromFlags(flags));
        if (typed.empty() && !layouts.isDeadKeyWaiting()) {
            before.unaccountable = true;  // a key that does something else than type
            break;
        }
        for (const auto& character : typed) before.typed.push_back({character, layouts.cachedLayout()});
    }
    // An accent still waiting is on screen in some fields and not in others.
    if (layouts.cancelDeadKey()) before.unaccountable = true;
    return before;
}

void Conversion::stopForForeignInput() {
    log(prefix() + "other input reached the application first, nothing converted");
    forgetTyping();
    moveTo(State::done);
}

bool Conversion::tryConvertSelection() {
    auto read = SelectionReader::read();
    const auto& selection = read.text;
    noneSelected_ = read.noneSelected;
    caretField_ = std::move(read.field);
    caret_ = read.caret;
    if (!selection || selection->empty()) {
        log("DoubleShift: no selection detected");
        return false;
    }
    log("DoubleShift: selection detected: \"" + *selection + "\"");
    const auto converted = engine_.layoutMapping.convert(*selection);
    if (text::canonicallyEqual(converted.text, *selection)) {
        log("DoubleShift: selection unchanged after conversion");
        moveTo(State::done);
        return true;
    }
    log("DoubleShift: pasting converted selection: \"" + converted.text + "\"");
    pasteConverted(converted, "DoubleShift: selection conversion complete", ClipboardManager::shared().saveContents(),
                   writes());
    return true;
}

void Conversion::convertBuffer(const std::vector<BufferedCharacter>& typedSince) {
    auto& keyBuffer = engine_.keyBuffer;
    const std::string word = keyBuffer.currentWord();
    if (word.empty() && noneSelected_) {
        // The field said so: a copy would bring nothing the user selected, and some editors copy
        // the whole line then, which the paste would turn into a second line.
        log(prefix() + "buffer empty and nothing selected, nothing to convert");
        moveTo(State::done);
        return;
    }
    if (word.empty()) {
        log(prefix() + "buffer empty, trying clipboard-based conversion");
        convertViaClipboard();
        return;
    }
    log(prefix() + "converting buffer \"" + word + "\"");
    const auto converted = engine_.layoutMapping.convert(keyBuffer.buffer());
    if (text::canonicallyEqual(converted.text, word)) {
        log(prefix() + "no change after conversion, skipping");
        moveTo(State::done);
        return;
    }
    log(prefix() + "replacing with \"" + converted.text + "\"");
    const auto wordLength = keyBuffer.count();
    auto deleteCount = static_cast<std::int64_t>(text::characterCount(word));
    keyBuffer.replace(converted.text, layoutOf(converted.direction));
    // The word is the end of the phrase.
    engine_.phraseBuffer.replaceLast(wordLength, converted.text, layoutOf(converted.direction));
    deleteCount += static_cast<std::int64_t>(typedSince.size());
    std::string replaced = word;
    for (const auto& entry : typedSince) replaced += entry.character.utf8();
    std::string newText = converted.text + retypeAfter(typedSince, converted.direction);
    typeReplacement(deleteCount, std::move(newText), converted.direction, replaced);
}

void Conversion::convertPhrase(const std::vector<BufferedCharacter>& typedSince) {
    auto& phrase = engine_.phraseBuffer;
    const std::string typed = phrase.text();
    if (typed.empty()) {
        log("DoubleShift: phrase empty, nothing to convert");
        moveTo(State::done);
        return;
    }
    log("DoubleShift: converting phrase \"" + typed + "\"");
    std::string onScreen = typed;
    for (const auto& entry : typedSince) onScreen += entry.character.utf8();
    // Up to a thousand characters go: not when the field shows other text before its caret (it
    // changed by no key of the user's, or corrected what was typed). A field may show less than
    // it holds, or nothing at all, to the accessibility bus: that tells nothing.
    if (const auto before = SelectionReader::getTextBeforeCaret(); before && !endsAlike(*before, onScreen)) {
        log("DoubleShift: the field does not end with the phrase, nothing converted");
        forgetTyping();
        moveTo(State::done);
        return;
    }
    const auto converted = engine_.layoutMapping.convert(phrase.buffer());
    if (text::canonicallyEqual(converted.text, typed)) {
        log("DoubleShift: no change after conversion, skipping");
        moveTo(State::done);
        return;
    }
    log("DoubleShift: replacing with \"" + converted.text + "\"");
    const auto layout = layoutOf(converted.direction);
    auto deleteCount = static_cast<std::int64_t>(phrase.count() + typedSince.size());
    // The word is the end of the phrase, and becomes the end of the converted one.
    auto& word = engine_.keyBuffer;
    const auto characters = text::characters(converted.text);
    if (word.count() > characters.size()) {
        word.clear();  // longer than the phrase keeps
    } else if (!word.isEmpty()) {
        const auto tail = characters.end() - static_cast<std::ptrdiff_t>(word.count());
        word.replace(text::join({tail, characters.end()}), layout);
    }
    phrase.replace(converted.text, layout);
    std::string newText = converted.text + retypeAfter(typedSince, converted.direction);
    typeReplacement(deleteCount, std::move(newText), converted.direction, onScreen);
}

std::string Conversion::retypeAfter(const std::vector<BufferedCharacter>& typedSince, ConversionDirection direction) {
    if (typedSince.empty()) return {};
    // Typed after the gesture but before the keyboard was held, so they are on screen after the
    // text: erased with it and typed again after it, as the layout they were meant for types them.
    const std::string retyped = engine_.layoutMapping.retype(typedSince, direction);
    log(prefix() + "typing again what came after it: \"" + retyped + "\"");
    auto& keyBuffer = engine_.keyBuffer;
    for (const auto& character : text::characters(retyped)) {
        if (!KeyBuffer::isWhitespaceOrNewline(character) && keyBuffer.endsWithWhitespace()) keyBuffer.clear();
        keyBuffer.append(character, layoutOf(direction));
        engine_.phraseBuffer.append(character, layoutOf(direction));
    }
    return retyped;
}

void Conversion::typeReplacement(std::int64_t deleteCount, std::string newText, ConversionDirection direction,
                                 std::string_view replaced) {
    direction_ = direction;
    moveTo(State::typing);
    // Keys type what the layout in place gives them: the word is typed with the keys of its own
    // layout, not through borrowed key codes, and the switch's own notices come while it types.
    if (!engine_.events || engine_.events->typesThroughLayout()) {
        layoutBefore_ = engine_.layoutMapping.cachedLayout();
        engine_.layoutMapping.switchKeyboardLayout(direction);
    }
    std::weak_ptr<Conversion> weak = weak_from_this();
    auto done = [weak, complete = completionLine(), prefix = prefix()](KeySimulator::Delivery delivery) {
        if (auto self = weak.lock()) {
            self->typingDone(delivery);
            return;
        }
        // Its owner went meanwhile: only the outcome is left to tell.
        log(delivery == KeySimulator::Delivery::delivered ? complete : prefix + outcomeLine(delivery));
    };
    // Where keys type the text and the field tells what it shows, the replacement is followed
    // there: a field that loses keys (LibreOffice under load) gets them again, and no word it did not
    // take counts as done. An input method's edits are its own to follow.
    const bool typesKeys = !engine_.events || engine_.events->typesThroughLayout();
    // The selection's read found the field and its caret already: nothing asked twice before the erase.
    auto check = !typesKeys    ? std::nullopt
                 : caretField_ ? FieldCheck::start(replaced, caretField_, caret_)
                               : FieldCheck::start(replaced);
    if (check) {
        engine_.keySimulator.replaceText(deleteCount, std::move(newText), std::move(done), std::move(*check));
        return;
    }
    engine_.keySimulator.replaceText(deleteCount, std::move(newText), std::move(done));
}

void Conversion::convertViaClipboard() {
    const auto& clipboard = ClipboardManager::shared();
    copy_ = {};
    moveTo(State::awaitingCopy);
    copy_.saved = clipboard.saveContents();
    // Nothing is put on the pasteboard to tell a copy that brings nothing: the answer is the
    // application in front writing to it, whoever else does meanwhile, and the user's pasteboard
    // stays theirs while the copy is awaited.
    copy_.writesBefore = writes();
    ownShortcutKey_ = platform::KeyCodes::c;
    // A refused copy will not come: nothing to wait for.
    if (!clipboard.simulateCopy()) copy_.waited = clipboardAnswerLimit;
    engine_.runtime.asyncAfter(copyWait, later(&Conversion::copyLookDue));
}

void Conversion::convertCopiedText() {
    auto saved = std::move(copy_.saved);
    const auto before = copy_.writesBefore;
    copy_ = {};
    const auto copied = ClipboardManager::shared().readText();
    if (!copied || copied->empty()) {
        log("DoubleShift: clipboard empty after copy, nothing to convert");
        putBack(saved, before);
        moveTo(State::done);
        return;
    }
    log("DoubleShift: copied text from clipboard: \"" + *copied + "\"");
    const auto converted = engine_.layoutMapping.convert(*copied);
    if (text::canonicallyEqual(converted.text, *copied)) {
        log("DoubleShift: clipboard text unchanged after conversion");
        putBack(saved, before);
        moveTo(State::done);
        return;
    }
    log("DoubleShift: pasting converted clipboard text: \"" + converted.text + "\"");
    pasteConverted(converted, "DoubleShift: clipboard-based conversion complete", std::move(saved), before);
}

void Conversion::pasteConverted(const LayoutMapping::Conversion& converted, const char* completionLine,
                                std::optional<platform::Pasteboard::Contents> saved,
                                const platform::Pasteboard::Writes& writesBefore) {
    const auto& clipboard = ClipboardManager::shared();
    clipboard.writeText(converted.text);
    auto wait = std::make_shared<PasteWait>(
        PasteWait{weak_from_this(), completionLine, std::move(saved), writesBefore, readCount()});
    direction_ = converted.direction;
    ownShortcutKey_ = platform::KeyCodes::v;
    // Keys typed from here on are meant for the layout the paste switches to: held again if a copy
    // awaited with the keyboard free came late.
    if (state_ == State::awaitingCopyKeyboardFree && engine_.events) engine_.events->holdUserInput({});
    moveTo(State::awaitingPasteRead);
    if (!clipboard.simulatePaste()) {
        log("DoubleShift: the application refused the paste, nothing converted");
        putBack(wait->saved, wait->writesBefore);
        moveTo(State::done);
        return;
    }
    // Looked at first once the main queue has handed the shortcut on.
    engine_.runtime.async([wait = std::shared_ptr<const PasteWait>(std::move(wait))] { awaitPasteRead(wait, 0); });
}

}  // namespace parlivox
