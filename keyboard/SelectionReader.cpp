// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/SelectionReader.h"

#include "logging/Logger.h"
#include "platform/Platform.h"
#include "text/Character.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace parlivox {

namespace {

namespace attr = platform::AXAttribute;

platform::AttributeResult request(const platform::AccessibilityElementRef& element, const char* attribute) {
    if (!element) return {platform::AXError::failure, std::nullopt};
    return element->copyAttributeValue(attribute);
}

/// The element a successful request answered, or none (also when the value is of another kind).
platform::AccessibilityElementRef elementOf(const platform::AttributeResult& result) {
    if (result.error != platform::AXError::success || !result.value) return nullptr;
    const auto* element = std::get_if<platform::AccessibilityElementRef>(&*result.value);
    return element ? *element : nullptr;
}

/// The characters [location, location + length) of `value`, cut so that no range the
/// application reports, however odd, can reach outside the text.
std::string cutCharacters(const std::string& value, std::int64_t location, std::int64_t length) {
    const auto characters = text::characters(value);
    const auto count = static_cast<std::int64_t>(characters.size());
    const std::int64_t start = std::min(std::max<std::int64_t>(location, 0), count);
    // The room after the reported location. A negative location leaves at least the whole text, and
    // the end is capped at the text anyway; taking `count` there avoids overflowing on extreme values.
    const std::int64_t room = location < 0 ? count : count - location;
    const std::int64_t span = std::min(length, room);
    if (span <= 0) return {};
    const std::int64_t end = std::min(start + span, count);
    return text::join(std::vector<text::Character>(characters.begin() + start, characters.begin() + end));
}

}  // namespace

SelectionReader::Selection SelectionReader::read() {
    auto& log = Logger::shared();
    auto& services = platform::services();

    auto app = services.workspace ? services.workspace->frontmostApplication() : std::nullopt;
    if (!app) {
        log.log("Selection: no frontmost app");
        return {};
    }
    log.log("Selection: checking app '" + app->localizedName.value_or("unknown") + "'");

    auto appElement =
        services.accessibility ? services.accessibility->applicationElement(app->processIdentifier) : nullptr;
    const auto focusedResult = request(appElement, attr::focusedUIElement);
    const auto focused = elementOf(focusedResult);
    if (!focused) {
        log.log("Selection: failed to get focused element (" + std::to_string(focusedResult.error) + ")");
        return {};
    }

    if (auto role = getStringAttribute(focused, attr::role)) log.log("Selection: focused element role: " + *role);

    if (auto selected = getStringAttribute(focused, attr::selectedText); selected && !selected->empty()) {
        log.log("Selection: got text via kAXSelectedTextAttribute");
        return {std::move(selected)};
    }
    std::optional<std::int64_t> caret;
    if (auto viaRange = getSelectedTextViaRange(focused, &caret); viaRange && !viaRange->empty()) {
        log.log("Selection: got text via range method");
        return {std::move(viaRange)};
    }
    if (auto systemWide = getSelectedTextFromSystemWide(); systemWide && !systemWide->empty()) {
        log.log("Selection: got text via system-wide");
        return {std::move(systemWide)};
    }
    log.log("Selection: all methods failed");
    if (!caret) return {};
    return {std::nullopt, true, focused, *caret};
}

platform::AccessibilityElementRef SelectionReader::focusedElement() {
    auto& services = platform::services();
    const auto app = services.workspace ? services.workspace->frontmostApplication() : std::nullopt;
    if (!app || !services.accessibility) return nullptr;
    return elementOf(
        request(services.accessibility->applicationElement(app->processIdentifier), attr::focusedUIElement));
}

std::optional<std::string> SelectionReader::textBeforeCaret(const platform::AccessibilityElementRef& focused) {
    const auto rangeResult = request(focused, attr::selectedTextRange);
    if (rangeResult.error != platform::AXError::success || !rangeResult.value) return std::nullopt;
    const auto* range = std::get_if<platform::TextRange>(&*rangeResult.value);
    if (!range || range->length != 0 || range->location < 0) return std::nullopt;
    return textBefore(focused, range->location);
}

std::optional<std::string> SelectionReader::textBefore(const platform::AccessibilityElementRef& element,
                                                       std::int64_t caret) {
    const auto value = getStringAttribute(element, attr::value);
    if (!value) return std::nullopt;
    return cutCharacters(*value, 0, caret);
}

std::optional<std::string> SelectionReader::getSelectedTextViaRange(const platform::AccessibilityElementRef& element,
                                                                    std::optional<std::int64_t>* caret) {
    auto& log = Logger::shared();

    const auto rangeResult = request(element, attr::selectedTextRange);
    if (rangeResult.error != platform::AXError::success || !rangeResult.value) {
        log.log("Selection: no text range (" + std::to_string(rangeResult.error) + ")");
        return std::nullopt;
    }
    const auto* range = std::get_if<platform::TextRange>(&*rangeResult.value);
    if (!range) {
        log.log("Selection: failed to extract range");
        return std::nullopt;
    }
    if (range->length == 0) {
        log.log("Selection: range length is 0");
        if (caret && range->location >= 0) *caret = range->location;
        return std::nullopt;
    }
    log.log("Selection: range location=" + std::to_string(range->location) +
            ", length=" + std::to_string(range->length));

    auto value = getStringAttribute(element, attr::value);
    if (!value) {
        log.log("Selection: couldn't get full text value");
        return std::nullopt;
    }
    return cutCharacters(*value, range->location, range->length);
}

std::optional<std::string> SelectionReader::getSelectedTextFromSystemWide() {
    auto* accessibility = platform::services().accessibility;
    const auto focusedResult =
        request(accessibility ? accessibility->systemWideElement() : nullptr, attr::focusedUIElement);
    const auto focused = elementOf(focusedResult);
    if (!focused) {
        Logger::shared().log("Selection: system-wide focused element failed (" + std::to_string(focusedResult.error) +
                             ")");
        return std::nullopt;
    }
    if (auto selected = getStringAttribute(focused, attr::selectedText); selected && !selected->empty()) {
        return selected;
    }
    return getSelectedTextViaRange(focused);
}

std::optional<std::string> SelectionReader::getStringAttribute(const platform::AccessibilityElementRef& element,
                                                               const char* attribute) {
    auto result = request(element, attribute);
    if (result.error != platform::AXError::success || !result.value) return std::nullopt;
    auto* text = std::get_if<std::string>(&*result.value);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace parlivox
