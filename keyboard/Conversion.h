// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keyboard/KeySimulator.h"

#include "keyboard/KeyBuffer.h"
#include "keyboard/PhraseBuffer.h"
#include "layout/LayoutMapping.h"
#include "platform/Accessibility.h"
#include "platform/Event.h"
#include "platform/Pasteboard.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {

class KeySimulator;
class LateCopyAnswer;
namespace platform {
class EventSystem;
}

/// One conversion under way, from the gesture that started it to its end: it holds the user's
/// keyboard back, waits for the start delay, chooses the text (the selection, else the word, else
/// what a copy gives), replaces it and switches the layout. Each input is a method that says what
/// it does in every state; every change of state goes through one method and the list of allowed
/// changes beside it. Done is final: a conversion is made for each gesture. Main thread only.
class Conversion : public std::enable_shared_from_this<Conversion> {
public:
    enum class State {
        /// Just started: the start delay runs, and the keyboard hold is being put in place.
        awaitingDelayAndHold,
        /// The start delay has passed; the hold has not taken effect yet.
        awaitingHold,
        /// The hold is in effect; the start delay has not passed yet.
        awaitingDelay,
        /// Both are done: the selection is read and the text chosen (synchronously, today).
        choosingText,
        /// The key simulator erases the old text and types the new one.
        typing,
        /// Cmd+C has gone out; the keyboard stays held until the first look at the pasteboard.
        awaitingCopy,
        /// No copy at the first look: the keyboard is the user's again, and their input ends the wait.
        awaitingCopyKeyboardFree,
        /// The user's input came while the copy was awaited: the wait ends on the next turn.
        endingCopyWait,
        /// Cmd+V has gone out; the application has not read the pasteboard yet.
        awaitingPasteRead,
        /// The application took the paste and the layout is switched; the pasteboard goes back
        /// once the paste has settled.
        settlingPaste,
        done,
    };

    /// What a conversion converts: each way of starting one names its own.
    enum class Subject {
        /// The double Shift: the selection, else the word before the caret, else what a copy gives.
        selectionOrWord,
        /// The phrase gesture: the selection, else everything typed since the phrase began; with
        /// neither, nothing (a copy would take a whole line, or nothing the user meant).
        selectionOrPhrase,
        /// The automatic mode: the word before the caret, which the key buffer holds with the space
        /// that finished it; never a selection or a copy.
        automaticWord,
    };

    static constexpr double startDelay = 0.05;
    static constexpr double copyWait = 0.1;
    static constexpr double pasteSettleTime = 0.15;
    /// A busy application answers a copy late, and takes a paste late: how often to look again,
    /// and for how long before it counts as not answering at all.
    static constexpr double copyPollInterval = 0.05;
    static constexpr double pastePollInterval = 0.01;
    static constexpr double clipboardAnswerLimit = 5.0;

    /// The parts of the keyboard engine a conversion works with. They outlive it: their owner ends
    /// the conversion (`cutShort`) before it lets them go.
    struct Engine {
        KeyBuffer& keyBuffer;
        PhraseBuffer& phraseBuffer;
        LayoutMapping& layoutMapping;
        KeySimulator& keySimulator;
        /// None: no keyboard to hold, and the hold counts as in effect from the start.
        platform::EventSystem* events;
        runtime::Runtime& runtime;
        /// Watches for an answer to a copy given up on; none: nothing does.
        LateCopyAnswer* lateCopyAnswer = nullptr;
    };
    /// Told once, when the conversion is done.
    using Ended = std::function<void()>;
    /// Hands back, after the end, an event the tap heard while the keyboard was free during a copy
    /// wait: the application has it, so the owner handles it as if no conversion had run.
    using Hear = std::function<void(platform::Event& event)>;

    /// Starts converting `subject`: the keyboard is held from now on, and the start delay runs.
    static std::shared_ptr<Conversion> start(const Engine& engine, Subject subject, Ended ended, Hear hear);

    ~Conversion() = default;
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    State state() const { return state_; }
    Subject subject() const { return subject_; }
    /// The text was replaced and the layout switched.
    bool replaced() const { return replaced_; }
    /// Input it could not place among its own made it forget the word and the phrase.
    bool forgotTyping() const { return forgot_; }
    /// Until it is done, the tap hands every event here instead of looking at it.
    bool isSimulating() const { return state_ != State::done; }
    /// The layout changes the conversion itself makes are not the user's.
    bool isSwitchingLayout() const { return state_ == State::typing || state_ == State::settlingPaste; }

    // Inputs. Each may come in any state; what it does there is written in its switch.

    /// The start delay's timer.
    void startDelayPassed();
    /// The platform's keyboard hold took effect, or was let go before it did.
    void holdTookEffect();
    /// The tap heard `event`, which reached the application while the conversion runs.
    void heard(std::uint32_t type, const platform::Event& event);
    /// The copy wait's timer: the first look at the pasteboard after the copy, then each later one.
    void copyLookDue();
    /// The turn after the user's first input during a copy wait.
    void typingEndsCopyWait();
    /// The key simulator's completion, once the field shows the word or the platform knows it does
    /// not. Only a word the field shows switches the layout and plays the sound.
    void typingDone(KeySimulator::Delivery delivery);
    /// The application read the pasted text from the pasteboard.
    void pasteTaken();
    /// The paste settle time has passed, and the pasteboard is back.
    void pasteSettled();
    /// The application did not read the paste within the answer limit.
    void pasteNotTaken();
    /// The owner goes: the conversion ends where it stands.
    void cutShort();
    /// A key the tap took that finished the word (Enter, Tab inside an input method): handed on
    /// once the word is replaced, before the keys held meanwhile, or at the end if it is not.
    void handOnAfter(const platform::Event& key) { handOn_ = key; }

private:
    Conversion(const Engine& engine, Subject subject, Ended ended, Hear hear);

    /// The one place the state changes; entering `done` ends the conversion.
    void moveTo(State next);
    void finish();
    bool hasBegunOutput() const;
    /// Calls `input` on the conversion, unless it is gone by then.
    std::function<void()> later(void (Conversion::*input)());

    /// What reached the application between the start and the conversion's own output.
    struct InputBeforeOutput {
        /// Characters typed on a keyboard before its hold took effect, with their layouts.
        std::vector<BufferedCharacter> typed;
        /// Something the conversion cannot put in order with its own output: another program's
        /// synthetic keys, a click, a shortcut, Delete, a key that moves the caret.
        bool unaccountable = false;
    };
    void begin();
    /// The start delay has passed and the hold is in effect: the text is chosen and replaced.
    void chooseText();
    InputBeforeOutput assessInputBeforeOutput();
    /// Leaves the field as it is: input the conversion cannot account for reached it.
    void stopForForeignInput();
    bool tryConvertSelection();
    void convertBuffer(const std::vector<BufferedCharacter>& typedSince);
    void convertPhrase(const std::vector<BufferedCharacter>& typedSince);
    /// What was typed after the gesture and before the hold: on screen after the text, so erased
    /// with it and typed again after it in the layout of `direction`. Returns the retyped text.
    std::string retypeAfter(const std::vector<BufferedCharacter>& typedSince, ConversionDirection direction);
    /// The word and the phrase no longer say what is before the caret.
    void forgetTyping();
    const char* completionLine() const;
    /// Erases `deleteCount` characters before the caret, `replaced`, and types `newText`, in the
    /// layout of `direction`, which it switches to.
    void typeReplacement(std::int64_t deleteCount, std::string newText, ConversionDirection direction,
                         std::string_view replaced);
    /// What the log says of a replacement that did not end in the field, after the prefix.
    static std::string outcomeLine(KeySimulator::Delivery delivery);
    void convertViaClipboard();
    void convertCopiedText();
    /// Pastes the converted text over the selection; once the application has taken it, the layout
    /// is switched and, when the paste has settled, the saved pasteboard put back.
    void pasteConverted(const LayoutMapping::Conversion& converted, const char* completionLine,
                        std::optional<platform::Pasteboard::Contents> saved,
                        const platform::Pasteboard::Writes& writesBefore);
    /// No answer to the copy will be taken: the user's pasteboard stays, or comes back.
    void giveUpOnTheCopy();

    /// What the log lines of a word's conversion begin with.
    std::string prefix() const { return subject_ == Subject::automaticWord ? "Auto: " : "DoubleShift: "; }

    Engine engine_;
    Subject subject_;
    bool replaced_ = false;
    bool forgot_ = false;
    std::optional<platform::Event> handOn_;
    Ended ended_;
    Hear hear_;
    State state_;

    /// The focused field said it has nothing selected, and where its caret is.
    bool noneSelected_ = false;
    platform::AccessibilityElementRef caretField_;
    std::int64_t caret_ = 0;
    std::vector<platform::Event> heardBeforeOutput_;
    bool inputDuringOutput_ = false;
    /// The key of the program's own Cmd+C or Cmd+V on its way, which carries no tag.
    std::optional<std::int64_t> ownShortcutKey_;
    /// The layout of the typed or pasted text, switched to once the field shows it or the
    /// application has taken it; where keys type the text, before the typing.
    ConversionDirection direction_ = ConversionDirection::toRussian;
    /// Switched before the typing: the layout to go back to when the field does not show the word.
    std::optional<CurrentLayout> layoutBefore_;
    /// A copy the application has not answered yet.
    struct CopyWait {
        std::optional<platform::Pasteboard::Contents> saved;
        platform::Pasteboard::Writes writesBefore;
        double waited = 0;
        bool looked = false;
        /// What the tap heard once the keyboard was free.
        std::vector<platform::Event> heard;
    };
    CopyWait copy_;
};

const char* name(Conversion::State state);

}  // namespace parlivox
