// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "layout/LayoutTypes.h"
#include "platform/Pasteboard.h"
#include "tools/soak/FieldModel.h"
#include "tools/soak/LayoutFacts.h"
#include "tools/soak/Step.h"

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace parlivox::soak {

/// The model's own inconsistency (a step it cannot account for): a fault of the soak, not of the
/// engine.
class ModelError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// What the desktop should look like after each step, worked out from what the user means rather
/// than from how the engine does it.
///
/// - The word is what the user typed since the last boundary, each character with the layout it
///   was typed in. Boundaries: Return, Tab, Escape, a click, another application in front, a
///   Command or Control shortcut, a layout the user picks. A character typed after whitespace
///   starts a new word; Delete takes one back.
/// - A double Shift converts the first of: the selection (read from an accessible application,
///   copied from any other), the word, whatever a copy gives; an accessible application that
///   says nothing is selected gets no copy. A selection or copied text is
///   replaced where it stands; the word, which stands just before the caret, is replaced there
///   and stays the word, now in the other layout, so a second double Shift turns it back.
/// - Each character goes to the other layout through the maps: a typed one from the layout it was
///   typed in; one of a selection from its own script (Cyrillic is Russian, a Latin letter
///   English, anything else goes with the letter before it, or the first letter, or else the
///   current layout). The result belongs to the layout most characters go to (Russian on a tie);
///   the layout switches to it and the switch sound plays, unless nothing changed, in which case
///   nothing happens at all.
/// - The pasteboard comes back whole after a conversion that used it; one that was empty keeps
///   what the conversion last put there (the converted text, the copied text, or the empty
///   string of a copy that gave nothing).
/// - Keys typed while a conversion runs arrive after it: they type what their keys give in the
///   layout the conversion left, after the converted text.
class IntentModel {
public:
    struct App {
        std::string name;
        FieldModel field;
        bool accessible = true;
        bool ignoresCopy = false;
        bool ignoresPaste = false;
    };

    IntentModel(const SessionSetup& setup, const LayoutFacts& facts);

    /// Throws ModelError when the step makes no sense to the model.
    void apply(const Step& step);

    const std::vector<App>& apps() const { return apps_; }
    const App& frontmost() const { return apps_.at(frontmost_); }
    /// The current layout's identifier.
    const std::string& layout() const { return layout_; }
    const platform::Pasteboard::Contents& pasteboard() const { return pasteboard_; }
    std::size_t sounds() const { return sounds_; }
    /// The characters typed since the last boundary.
    std::string word() const;
    /// How many double Shifts ended each way ("word converted", "selection unchanged" ...).
    const std::map<std::string, std::size_t>& outcomes() const { return outcomes_; }
    /// What `pasteboard image` puts on the pasteboard.
    static platform::Pasteboard::Contents image();

    // The steps.
    void operator()(const steps::Type& step);
    void operator()(const steps::Key& step);
    void operator()(const steps::ShiftTap&) {}
    void operator()(const steps::DoubleShift&) { doubleShift(); }
    void operator()(const steps::DoubleShiftTypingOn& step);
    void operator()(const steps::Click&) { boundary(); }
    void operator()(const steps::Select& step);
    void operator()(const steps::Caret& step);
    void operator()(const steps::App& step);
    void operator()(const steps::Text& step);
    void operator()(const steps::SwitchLayout& step);
    void operator()(const steps::Pasteboard& step);
    void operator()(const steps::Ignore& step);
    void operator()(const steps::Sound& step) { soundOn_ = step.on; }
    void operator()(const steps::Wait&) {}

private:
    struct Typed {
        std::string character;
        CurrentLayout layout;
    };
    struct Conversion {
        std::string text;
        CurrentLayout target;
        bool changed;
    };

    App& front() { return apps_.at(frontmost_); }
    void boundary() { word_.clear(); }
    void type(const std::string& character);
    void backspace();
    void doubleShift();
    void count(const std::string& outcome) { ++outcomes_[outcome]; }
    /// The converted selection or copy pasted over the selection (`source` names it for the count).
    void pasteOver(const std::string& source, const Conversion& converted, const platform::Pasteboard::Contents& saved);
    /// After a conversion that used the pasteboard.
    void restorePasteboard(const platform::Pasteboard::Contents& saved, const std::string& leftIfEmpty);
    void switchTo(CurrentLayout target);

    std::vector<Typed> guessLayouts(const std::string& text) const;
    Conversion convert(const std::vector<Typed>& characters) const;

    const LayoutFacts& facts_;
    std::vector<App> apps_;
    std::size_t frontmost_ = 0;
    std::string layout_;
    std::vector<Typed> word_;
    platform::Pasteboard::Contents pasteboard_;
    bool soundOn_ = true;
    std::size_t sounds_ = 0;
    std::map<std::string, std::size_t> outcomes_;
};

}  // namespace parlivox::soak
