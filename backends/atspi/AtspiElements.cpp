// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/atspi/AtspiElements.h"

#include "backends/atspi/AtspiSession.h"
#include "text/Character.h"

#include <string>

namespace parlivox::atspi {

namespace {

namespace AX = platform::AXAttribute;
using platform::AttributeResult;
using platform::AXError::attributeUnsupported;
using platform::AXError::noValue;
using platform::AXError::success;
using Session = AtspiAccessibility::Session;

/// A focused object, asked for its text through the toolkit. Offsets differ between toolkits (Qt
/// counts UTF-16 units, GTK code points), so the toolkit cuts every substring and the characters
/// are counted here, from the strings.
class ObjectElement final : public platform::AccessibilityElement {
public:
    ObjectElement(std::shared_ptr<Session> session, ObjectPtr<AtspiAccessible> object, std::int32_t process)
        : session_(std::move(session)), object_(std::move(object)), process_(process) {}

    AttributeResult copyAttributeValue(const std::string& attribute) override {
        if (attribute == AX::role) return role();
        if (attribute != AX::selectedText && attribute != AX::selectedTextRange && attribute != AX::value)
            return {attributeUnsupported, std::nullopt};
        std::int32_t error = success;
        const auto role =
            session_->ask(process_, error, [&](GError** e) { return atspi_accessible_get_role(object_.get(), e); });
        if (error != success) return {error, std::nullopt};
        // What a password field holds is never read, not even its bullets.
        if (role == ATSPI_ROLE_PASSWORD_TEXT) return {attributeUnsupported, std::nullopt};
        ObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object_.get()));
        if (!text) return {attributeUnsupported, std::nullopt};
        if (attribute == AX::value) return textBetween(text.get(), 0, -1);
        // A terminal's selection is of its screen, not of what is being typed: nothing a paste
        // could replace. VTE reports a line's end selected after a mere click.
        const bool caretOnly = role == ATSPI_ROLE_TERMINAL;
        return attribute == AX::selectedText ? selectedText(text.get(), caretOnly)
                                             : selectedRange(text.get(), caretOnly);
    }

private:
    AttributeResult role() {
        std::int32_t error = success;
        auto name = session_->ask(
            process_, error, [&](GError** e) { return takeString(atspi_accessible_get_role_name(object_.get(), e)); });
        if (error != success) return {error, std::nullopt};
        if (!name) return {noValue, std::nullopt};
        return {success, *name};
    }

    AttributeResult textBetween(AtspiText* text, int start, int end) {
        std::int32_t error = success;
        auto value = session_->ask(process_, error,
                                   [&](GError** e) { return takeString(atspi_text_get_text(text, start, end, e)); });
        if (error != success) return {error, std::nullopt};
        return {success, value ? *value : std::string()};
    }

    /// The first selection's start and end, or none; an empty one at the caret when nothing is
    /// selected, or when only the caret counts.
    std::optional<std::pair<int, int>> selection(AtspiText* text, std::int32_t& error, bool caretOnly) {
        const int count = caretOnly ? 0 : session_->ask(process_, error, [&](GError** e) {
            return atspi_text_get_n_selections(text, e);
        });
        if (error != success) return std::nullopt;
        if (count <= 0) {
            const int caret =
                session_->ask(process_, error, [&](GError** e) { return atspi_text_get_caret_offset(text, e); });
            if (error != success) return std::nullopt;
            return std::pair{caret, caret};
        }
        GlibPtr<AtspiRange> range(
            session_->ask(process_, error, [&](GError** e) { return atspi_text_get_selection(text, 0, e); }));
        if (error != success || !range) return std::nullopt;
        return std::pair{range->start_offset, range->end_offset};
    }

    AttributeResult selectedText(AtspiText* text, bool caretOnly) {
        std::int32_t error = success;
        const auto range = selection(text, error, caretOnly);
        if (!range) return {error != success ? error : noValue, std::nullopt};
        if (range->first == range->second) return {success, std::string()};
        return textBetween(text, range->first, range->second);
    }

    AttributeResult selectedRange(AtspiText* text, bool caretOnly) {
        std::int32_t error = success;
        const auto range = selection(text, error, caretOnly);
        if (!range) return {error != success ? error : noValue, std::nullopt};
        const auto before = textBetween(text, 0, range->first);
        if (before.error != success) return before;
        const auto selected = range->first == range->second ? AttributeResult{success, std::string()}
                                                            : textBetween(text, range->first, range->second);
        if (selected.error != success) return selected;
        const auto count = [](const AttributeResult& result) {
            return static_cast<std::int64_t>(text::characterCount(std::get<std::string>(*result.value)));
        };
        return {success, platform::TextRange{count(before), count(selected)}};
    }

    std::shared_ptr<Session> session_;
    ObjectPtr<AtspiAccessible> object_;
    std::int32_t process_;
};

AttributeResult focusedElement(const std::shared_ptr<Session>& session, std::int32_t process,
                               ObjectPtr<AtspiAccessible> object) {
    if (!object) return {noValue, std::nullopt};
    return {success,
            platform::AccessibilityElementRef(std::make_shared<ObjectElement>(session, std::move(object), process))};
}

class ApplicationElement final : public platform::AccessibilityElement {
public:
    ApplicationElement(std::shared_ptr<Session> session, std::int32_t process)
        : session_(std::move(session)), process_(process) {}

    AttributeResult copyAttributeValue(const std::string& attribute) override {
        if (attribute != AX::focusedUIElement) return {attributeUnsupported, std::nullopt};
        std::int32_t error = success;
        auto focused = session_->findFocused(process_, error, true);
        if (!focused) return {error, std::nullopt};
        return focusedElement(session_, process_, std::move(focused));
    }

private:
    std::shared_ptr<Session> session_;
    std::int32_t process_;
};

class SystemWideElement final : public platform::AccessibilityElement {
public:
    explicit SystemWideElement(std::shared_ptr<Session> session) : session_(std::move(session)) {}

    AttributeResult copyAttributeValue(const std::string& attribute) override {
        if (attribute != AX::focusedUIElement) return {attributeUnsupported, std::nullopt};
        if (!session_->available) return {platform::AXError::apiDisabled, std::nullopt};
        const auto process = session_->processInFront;
        return focusedElement(session_, process, session_->focusedIn(process));
    }

private:
    std::shared_ptr<Session> session_;
};

}  // namespace

platform::AccessibilityElementRef makeApplicationElement(std::shared_ptr<Session> session,
                                                         std::int32_t processIdentifier) {
    return std::make_shared<ApplicationElement>(std::move(session), processIdentifier);
}

platform::AccessibilityElementRef makeSystemWideElement(std::shared_ptr<Session> session) {
    return std::make_shared<SystemWideElement>(std::move(session));
}

}  // namespace parlivox::atspi
