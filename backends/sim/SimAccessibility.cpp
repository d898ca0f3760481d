// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimAccessibility.h"

#include <map>
#include <utility>

namespace parlivox::sim {

struct SimAccessibility::State {
    ApplicationLookup application;
    FrontmostLookup frontmost;
    bool trusted = true;
    std::size_t prompts = 0;
    std::function<void()> onPrompt;
    std::map<std::pair<Target, std::string>, platform::AttributeResult> overrides;
    std::vector<Request> requests;
};

namespace {

using platform::AttributeResult;
using platform::AXError::attributeUnsupported;
using platform::AXError::cannotComplete;
using platform::AXError::noValue;
namespace attr = platform::AXAttribute;
using Target = SimAccessibility::Target;

AttributeResult valueResult(platform::AccessibilityValue value) {
    return {platform::AXError::success, std::move(value)};
}
AttributeResult errorResult(std::int32_t error) { return {error, std::nullopt}; }

/// Common request path: trust, overrides and the request record come before the element's own answer.
class SimElement : public platform::AccessibilityElement {
public:
    SimElement(std::shared_ptr<SimAccessibility::State> state, Target target)
        : state_(std::move(state)), target_(target) {}

    AttributeResult copyAttributeValue(const std::string& attribute) final {
        state_->requests.push_back({target_, attribute});
        if (!state_->trusted) return errorResult(SimAccessibility::apiDisabledError);
        auto overridden = state_->overrides.find({target_, attribute});
        if (overridden != state_->overrides.end()) return overridden->second;
        return answer(attribute);
    }

protected:
    virtual AttributeResult answer(const std::string& attribute) = 0;

    std::shared_ptr<SimAccessibility::State> state_;
    Target target_;
};

/// The focused text field of one application, looked up again on every request.
class FieldElement final : public SimElement {
public:
    FieldElement(std::shared_ptr<SimAccessibility::State> state, Target target, std::int32_t pid)
        : SimElement(std::move(state), target), pid_(pid) {}

private:
    AttributeResult answer(const std::string& attribute) override {
        SimApplication* app = state_->application ? state_->application(pid_) : nullptr;
        if (app == nullptr || !app->isAccessible()) return errorResult(cannotComplete);
        if (attribute == attr::role) return valueResult(std::string("AXTextField"));
        if (attribute == attr::selectedText) return valueResult(app->selectedText());
        if (attribute == attr::value) return valueResult(app->text());
        if (attribute == attr::selectedTextRange) {
            return valueResult(platform::TextRange{static_cast<std::int64_t>(app->selectionLocation()),
                                                   static_cast<std::int64_t>(app->selectionLength())});
        }
        return errorResult(attributeUnsupported);
    }

    std::int32_t pid_;
};

class ApplicationElement final : public SimElement {
public:
    ApplicationElement(std::shared_ptr<SimAccessibility::State> state, std::int32_t pid)
        : SimElement(std::move(state), Target::application), pid_(pid) {}

private:
    AttributeResult answer(const std::string& attribute) override {
        SimApplication* app = state_->application ? state_->application(pid_) : nullptr;
        if (app == nullptr || !app->isAccessible()) return errorResult(cannotComplete);
        if (attribute == attr::role) return valueResult(std::string("AXApplication"));
        if (attribute == attr::focusedUIElement) {
            return valueResult(std::make_shared<FieldElement>(state_, Target::applicationField, pid_));
        }
        return errorResult(attributeUnsupported);
    }

    std::int32_t pid_;
};

class SystemWideElement final : public SimElement {
public:
    explicit SystemWideElement(std::shared_ptr<SimAccessibility::State> state)
        : SimElement(std::move(state), Target::systemWide) {}

private:
    AttributeResult answer(const std::string& attribute) override {
        if (attribute == attr::role) return valueResult(std::string("AXSystemWide"));
        if (attribute != attr::focusedUIElement) return errorResult(attributeUnsupported);
        SimApplication* app = state_->frontmost ? state_->frontmost() : nullptr;
        if (app == nullptr) return errorResult(noValue);
        if (!app->isAccessible()) return errorResult(cannotComplete);
        return valueResult(std::make_shared<FieldElement>(state_, Target::systemWideField, app->processIdentifier()));
    }
};

}  // namespace

SimAccessibility::SimAccessibility(ApplicationLookup application, FrontmostLookup frontmost)
    : state_(std::make_shared<State>()) {
    state_->application = std::move(application);
    state_->frontmost = std::move(frontmost);
}

bool SimAccessibility::isProcessTrusted() { return state_->trusted; }

void SimAccessibility::setTrusted(bool trusted) { state_->trusted = trusted; }

std::size_t SimAccessibility::promptCount() const { return state_->prompts; }

void SimAccessibility::setOnPrompt(std::function<void()> handler) { state_->onPrompt = std::move(handler); }

bool SimAccessibility::isProcessTrustedWithPrompt(bool prompt) {
    // The answer is the state at the time of asking; a grant from the prompt counts from the next check.
    const bool trusted = state_->trusted;
    if (prompt && !trusted) {
        ++state_->prompts;
        if (state_->onPrompt) state_->onPrompt();
    }
    return trusted;
}

platform::AccessibilityElementRef SimAccessibility::applicationElement(std::int32_t processIdentifier) {
    return std::make_shared<ApplicationElement>(state_, processIdentifier);
}

platform::AccessibilityElementRef SimAccessibility::systemWideElement() {
    return std::make_shared<SystemWideElement>(state_);
}

void SimAccessibility::overrideAttribute(Target target, const std::string& attribute,
                                         platform::AttributeResult answer) {
    state_->overrides[{target, attribute}] = std::move(answer);
}

void SimAccessibility::failAttribute(Target target, const std::string& attribute, std::int32_t error) {
    overrideAttribute(target, attribute, errorResult(error));
}

void SimAccessibility::clearOverrides() { state_->overrides.clear(); }

void SimAccessibility::answerRange(Target target, platform::TextRange range) {
    overrideAttribute(target, attr::selectedTextRange, valueResult(range));
}

std::size_t SimAccessibility::requestCount(Target target, const std::string& attribute) const {
    std::size_t count = 0;
    for (const auto& request : state_->requests) {
        if (request.target == target && request.attribute == attribute) ++count;
    }
    return count;
}

const std::vector<SimAccessibility::Request>& SimAccessibility::requests() const { return state_->requests; }

void SimAccessibility::clearRequests() { state_->requests.clear(); }

}  // namespace parlivox::sim
