#include "backends/atspi/AtspiElements.h"

#include "backends/atspi/AtspiSession.h"
#include "text/Character.h"

#include <deque>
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
        return attribute == AX::selectedText ? selectedText(text.get()) : selectedRange(text.get());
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

    /// The first selection's start and end, or none; an empty one when nothing is selected.
    std::optional<std::pair<int, int>> selection(AtspiText* text, std::int32_t& error) {
        const int count =
            session_->ask(process_, error, [&](GError** e) { return atspi_text_get_n_selections(text, e); });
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

    AttributeResult selectedText(AtspiText* text) {
        std::int32_t error = success;
        const auto range = selection(text, error);
        if (!range) return {error != success ? error : noValue, std::nullopt};
        if (range->first == range->second) return {success, std::string()};
        return textBetween(text, range->first, range->second);
    }

    AttributeResult selectedRange(AtspiText* text) {
        std::int32_t error = success;
        const auto range = selection(text, error);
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

/// The application of a process among the desktop's, or none.
ObjectPtr<AtspiAccessible> applicationOf(std::int32_t process) {
    ObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int index = 0; index < count; ++index) {
        ObjectPtr<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
        if (application &&
            static_cast<std::int32_t>(atspi_accessible_get_process_id(application.get(), nullptr)) == process)
            return application;
    }
    return nullptr;
}

/// The focused object of an application whose focus no event has told: a breadth-first search
/// that stops after a bounded number of objects and the deadline.
ObjectPtr<AtspiAccessible> searchFocused(Session& session, AtspiAccessible* application, std::int32_t process) {
    constexpr int objectLimit = 400;
    const auto deadline = Session::Clock::now() + session.deadline;
    std::deque<ObjectPtr<AtspiAccessible>> queue;
    queue.push_back(retained(application));
    for (int visited = 0; !queue.empty() && visited < objectLimit && Session::Clock::now() < deadline; ++visited) {
        ObjectPtr<AtspiAccessible> object = std::move(queue.front());
        queue.pop_front();
        ObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(object.get()));
        if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return object;
        std::int32_t error = success;
        const int children =
            session.ask(process, error, [&](GError** e) { return atspi_accessible_get_child_count(object.get(), e); });
        if (error != success) return nullptr;
        for (int index = 0; index < children; ++index) {
            ObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(object.get(), index, nullptr));
            if (child) queue.push_back(std::move(child));
        }
    }
    return nullptr;
}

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
        if (!session_->available) return {platform::AXError::apiDisabled, std::nullopt};
        if (session_->isQuarantined(process_)) return {platform::AXError::cannotComplete, std::nullopt};
        if (auto focused = session_->focusedIn(process_)) return focusedElement(session_, process_, std::move(focused));
        auto application = applicationOf(process_);
        if (!application) return {platform::AXError::failure, std::nullopt};
        return focusedElement(session_, process_, searchFocused(*session_, application.get(), process_));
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
        return focusedElement(session_, session_->focusedProcess, session_->focusedIn(session_->focusedProcess));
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
