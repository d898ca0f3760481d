// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5Accessibility.h"

#include "text/Character.h"

#include <fcitx-utils/utf8.h>
#include <fcitx/surroundingtext.h>

#include <algorithm>

namespace parlivox::fcitx5 {

namespace {

namespace attr = platform::AXAttribute;

/// A field's text and selection as its surrounding text reported them.
struct FieldText {
    std::string text;
    std::string selected;
    platform::TextRange range;  // in characters
};

class FieldElement final : public platform::AccessibilityElement {
public:
    explicit FieldElement(FieldText field) : field_(std::move(field)) {}

    platform::AttributeResult copyAttributeValue(const std::string& attribute) override {
        if (attribute == attr::role) return {platform::AXError::success, std::string("AXTextField")};
        if (attribute == attr::selectedText) return {platform::AXError::success, field_.selected};
        if (attribute == attr::selectedTextRange) return {platform::AXError::success, field_.range};
        if (attribute == attr::value) return {platform::AXError::success, field_.text};
        return {platform::AXError::attributeUnsupported, std::nullopt};
    }

private:
    FieldText field_;
};

class ApplicationElement final : public platform::AccessibilityElement {
public:
    explicit ApplicationElement(platform::AccessibilityElementRef field) : field_(std::move(field)) {}

    platform::AttributeResult copyAttributeValue(const std::string& attribute) override {
        if (attribute == attr::focusedUIElement) return {platform::AXError::success, field_};
        return {platform::AXError::attributeUnsupported, std::nullopt};
    }

private:
    platform::AccessibilityElementRef field_;
};

/// The selection the field's surrounding text shows, or none when it shows none.
std::optional<FieldText> selectionOf(const Fcitx5FieldText& known) {
    const auto selection = known.selection();
    if (!selection) return std::nullopt;
    FieldText field;
    field.text = selection->text;
    field.selected = selection->selectedText();
    if (field.selected.empty()) return std::nullopt;
    // Code points to characters: count the characters of the text before the selection.
    const auto before = Fcitx5FieldText::State{field.text, selection->selectionStart(), 0}.beforeCursor();
    field.range.location = static_cast<std::int64_t>(text::characterCount(before));
    field.range.length = static_cast<std::int64_t>(text::characterCount(field.selected));
    return field;
}

}  // namespace

platform::AccessibilityElementRef Fcitx5Accessibility::applicationElement(std::int32_t processIdentifier) {
    if (auto field = selectionOf(field_))
        return std::make_shared<ApplicationElement>(std::make_shared<FieldElement>(std::move(*field)));
    return desktop_ ? desktop_->applicationElement(processIdentifier) : nullptr;
}

platform::AccessibilityElementRef Fcitx5Accessibility::systemWideElement() {
    return desktop_ ? desktop_->systemWideElement() : nullptr;
}

}  // namespace parlivox::fcitx5
