// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimApplication.h"
#include "platform/Accessibility.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parlivox::sim {

/// Accessibility elements backed by simulated applications. An application's element answers
/// "AXFocusedUIElement" with its text field; the field answers "AXRole", "AXSelectedText",
/// "AXSelectedTextRange" and "AXValue" from the application's live state; the system-wide
/// element answers "AXFocusedUIElement" with the frontmost application's field.
class SimAccessibility final : public platform::Accessibility {
public:
    using ApplicationLookup = std::function<SimApplication*(std::int32_t processIdentifier)>;
    using FrontmostLookup = std::function<SimApplication*()>;

    /// Which kind of element an override or a recorded request concerns. A field reached from an
    /// application element and one reached from the system-wide element are told apart, as real
    /// applications can answer the two differently.
    enum class Target { application, applicationField, systemWide, systemWideField };

    /// Error every request answers while the process is not trusted.
    static constexpr std::int32_t apiDisabledError = -25211;

    SimAccessibility(ApplicationLookup application, FrontmostLookup frontmost);

    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool prompt) override;
    platform::AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override;
    platform::AccessibilityElementRef systemWideElement() override;

    /// Trusted from the start.
    void setTrusted(bool trusted);
    /// How many times the user was asked for the permission.
    std::size_t promptCount() const;
    /// Runs each time the user is asked (a scenario may grant the permission from here).
    void setOnPrompt(std::function<void()> handler);

    /// From now on `attribute` of every element of `target` gives `answer` (an error code and an optional
    /// value of any kind) instead of what the application's state would give.
    void overrideAttribute(Target target, const std::string& attribute, platform::AttributeResult answer);
    /// Shorthand: `attribute` of `target` fails with `error` and no value.
    void failAttribute(Target target, const std::string& attribute, std::int32_t error);
    /// Shorthand: "AXSelectedTextRange" of `target` answers `range`.
    void answerRange(Target target, platform::TextRange range);
    void clearOverrides();

    struct Request {
        Target target;
        std::string attribute;
        bool operator==(const Request&) const = default;
    };
    /// Every attribute request, oldest first.
    const std::vector<Request>& requests() const;
    std::size_t requestCount(Target target, const std::string& attribute) const;
    void clearRequests();

    /// Shared with the elements, which may outlive a single request.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace parlivox::sim
