// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"

#include <cstdint>
#include <optional>
#include <string>

namespace parlivox {

/// Reads the text selected in the focused control of the frontmost application through the
/// accessibility interface. Holds no state: every call starts from scratch. Main thread only.
class SelectionReader {
public:
    struct Selection {
        /// The selected text, never empty; none when nothing is selected or it cannot be read.
        std::optional<std::string> text;
        /// The focused field answered that it has a caret and nothing selected: a copy would
        /// take nothing the user selected (some editors copy the whole line then).
        bool noneSelected = false;
        /// Then: the field, and where its caret is, in characters.
        platform::AccessibilityElementRef field{};
        std::int64_t caret = 0;
    };

    /// The selection, and whether the focused field said there is none.
    static Selection read();
    /// The selected text, never empty; none when nothing is selected or it cannot be read.
    static std::optional<std::string> getSelectedText() { return read().text; }
    /// The focused field's text before its caret, when nothing is selected; none when it cannot
    /// be read. Logs nothing: the field's text is the user's.
    static std::optional<std::string> getTextBeforeCaret() { return textBeforeCaret(focusedElement()); }
    /// The focused element of the frontmost application; none when it cannot be told.
    static platform::AccessibilityElementRef focusedElement();
    /// That element's text before its caret, as getTextBeforeCaret() reads it.
    static std::optional<std::string> textBeforeCaret(const platform::AccessibilityElementRef& element);
    /// Its text before `caret` characters, the caret read already.
    static std::optional<std::string> textBefore(const platform::AccessibilityElementRef& element, std::int64_t caret);

private:
    /// `caret` is set when the element answered a range of length 0: where it starts.
    static std::optional<std::string> getSelectedTextViaRange(const platform::AccessibilityElementRef& element,
                                                              std::optional<std::int64_t>* caret = nullptr);
    static std::optional<std::string> getSelectedTextFromSystemWide();
    static std::optional<std::string> getStringAttribute(const platform::AccessibilityElementRef& element,
                                                         const char* attribute);
};

}  // namespace parlivox
