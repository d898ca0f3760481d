// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/FieldCheck.h"

#include "keyboard/SelectionReader.h"

#include <algorithm>

namespace parlivox {

namespace {

// Splits the text before the caret into a kept part and the ending to be replaced, then reports on
// each later read what follows the kept part. Both public starts end in the private overload,
// which makes a check only when the ending matches; read() leaves the check unchanged, so it can
// be repeated.
bool same(const text::Character& a, const text::Character& b) { return a == b; }

}  // namespace

std::optional<FieldCheck> FieldCheck::start(std::string_view replaced) {
    auto field = SelectionReader::focusedElement();
    if (!field) return std::nullopt;
    const auto before = SelectionReader::textBeforeCaret(field);
    return start(replaced, std::move(field), before);
}

std::optional<FieldCheck> FieldCheck::start(std::string_view replaced, platform::AccessibilityElementRef field,
                                            std::int64_t caret) {
    if (!field) return std::nullopt;
    const auto before = SelectionReader::textBefore(field, caret);
    return start(replaced, std::move(field), before);
}

std::optional<FieldCheck> FieldCheck::start(std::string_view replaced, platform::AccessibilityElementRef field,
                                            const std::optional<std::string>& before) {
    if (!before) return std::nullopt;
    auto shown = text::characters(*before);
    const auto gone = text::characters(replaced);
    // The size test must precede std::equal, which would run past a shorter `shown`. Reverse
    // iterators match the ending: "say cat" passes for "cat", "cats" does not.
    if (shown.size() > characterLimit || shown.size() < gone.size() ||
        !std::equal(gone.rbegin(), gone.rend(), shown.rbegin(), same))
        return std::nullopt;
    shown.erase(shown.end() - static_cast<std::ptrdiff_t>(gone.size()), shown.end());
    return FieldCheck(std::move(field), std::move(shown), gone);
}

FieldCheck::Reading FieldCheck::read() const {
    const auto before = SelectionReader::textBeforeCaret(field_);
    if (!before) return {};
    auto shown = text::characters(*before);
    // A text shorter than the kept part counts as changed too.
    if (shown.size() < kept_.size() || !std::equal(kept_.begin(), kept_.end(), shown.begin(), same))
        return {Reading::Kind::keptChanged, {}};
    // With "say " kept, "say do" leaves "do", and "say " alone leaves an empty `after`, still
    // `shown`.
    shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(kept_.size()));
    return {Reading::Kind::shown, std::move(shown)};
}

}  // namespace parlivox
