// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "text/Character.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox {

/// A replacement followed in the focused field through the accessibility interface ("AXValue" and
/// "AXSelectedTextRange" of the focused element): what stood before the replaced text must stay,
/// and after it the field must show the erase, then the new text. Main thread; every read is a
/// few requests under the platform's deadline, never on a key's way.
class FieldCheck {
public:
    /// Larger texts are not read again and again while keys go out.
    static constexpr std::size_t characterLimit = 20000;

    /// When the focused field tells its text before the caret and that text ends with `replaced`,
    /// the characters the replacement takes away: the check that follows it there. None when the
    /// field cannot tell, shows less than that, or shows other text.
    static std::optional<FieldCheck> start(std::string_view replaced);
    /// The same in `field`, whose caret stands `caret` characters in, read already.
    static std::optional<FieldCheck> start(std::string_view replaced, platform::AccessibilityElementRef field,
                                           std::int64_t caret);

    /// What the field shows after the kept text now, or why it cannot say.
    struct Reading {
        enum class Kind {
            /// `after` holds the characters after the kept text, up to the caret.
            shown,
            /// The field cannot tell now (busy, gone, a selection instead of a caret).
            unreadable,
            /// The kept text itself changed: something else than the replacement reached it.
            keptChanged,
        };
        Kind kind = Kind::unreadable;
        std::vector<text::Character> after;
    };
    Reading read() const;

    /// What the replacement takes away, as the field showed it at the start.
    const std::vector<text::Character>& replaced() const { return replaced_; }

private:
    static std::optional<FieldCheck> start(std::string_view replaced, platform::AccessibilityElementRef field,
                                           const std::optional<std::string>& before);
    FieldCheck(platform::AccessibilityElementRef field, std::vector<text::Character> kept,
               std::vector<text::Character> replaced)
        : field_(std::move(field)), kept_(std::move(kept)), replaced_(std::move(replaced)) {}

    platform::AccessibilityElementRef field_;
    std::vector<text::Character> kept_;
    std::vector<text::Character> replaced_;
};

}  // namespace parlivox
