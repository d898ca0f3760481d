// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace parlivox::platform {

class AccessibilityElement;
using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

/// A location and a length, counted in user-perceived characters.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

/// An attribute value: a text, an element, a range, or something else (a number, say).
struct OtherValue {
    std::int64_t number = 0;
    bool operator==(const OtherValue&) const = default;
};
using AccessibilityValue = std::variant<std::string, AccessibilityElementRef, TextRange, OtherValue>;

/// Attribute names.
namespace AXAttribute {
inline constexpr const char* focusedUIElement = "AXFocusedUIElement";
inline constexpr const char* role = "AXRole";
inline constexpr const char* selectedText = "AXSelectedText";
inline constexpr const char* selectedTextRange = "AXSelectedTextRange";
inline constexpr const char* value = "AXValue";
}  // namespace AXAttribute

/// Error codes of accessibility requests.
namespace AXError {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t failure = -25200;
inline constexpr std::int32_t cannotComplete = -25204;
inline constexpr std::int32_t attributeUnsupported = -25205;
inline constexpr std::int32_t apiDisabled = -25211;
inline constexpr std::int32_t noValue = -25212;
}  // namespace AXError

struct AttributeResult {
    std::int32_t error = AXError::success;
    std::optional<AccessibilityValue> value;
};

class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
    /// Synchronous; waits for the owning application to answer.
    virtual AttributeResult copyAttributeValue(const std::string& attribute) = 0;
};

/// The accessibility service.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    virtual bool isProcessTrusted() = 0;
    /// Like `isProcessTrusted`, and asks the user for the permission when `prompt` is set.
    virtual bool isProcessTrustedWithPrompt(bool prompt) = 0;
    virtual AccessibilityElementRef applicationElement(std::int32_t processIdentifier) = 0;
    virtual AccessibilityElementRef systemWideElement() = 0;
};

}  // namespace parlivox::platform
