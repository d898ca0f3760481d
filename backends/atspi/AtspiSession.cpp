#include "backends/atspi/AtspiSession.h"

#include <deque>

namespace parlivox::atspi {

void AtspiAccessibility::Session::focusMovedTo(AtspiAccessible* object) {
    // The process comes from the bus daemon; the role from libatspi's cache or, for an object not
    // seen before, from the application, which may be too busy to answer.
    const auto process = static_cast<std::int32_t>(atspi_accessible_get_process_id(object, nullptr));
    processInFront = process;
    std::int32_t error = platform::AXError::success;
    const auto role = ask(process, error, [&](GError** e) { return atspi_accessible_get_role(object, e); });
    if (error != platform::AXError::success) {
        // A field whose role is not known may be a password field.
        focusByProcess.erase(process);
        unanswered.insert(process);
        return;
    }
    focusByProcess[process] = Focused{retained(object), role == ATSPI_ROLE_PASSWORD_TEXT};
    unanswered.erase(process);
}

void AtspiAccessibility::Session::processActivated(std::int32_t processIdentifier) {
    processInFront = processIdentifier;
}

ObjectPtr<AtspiAccessible> AtspiAccessibility::Session::focusedIn(std::int32_t processIdentifier) {
    const auto found = focusByProcess.find(processIdentifier);
    if (found == focusByProcess.end()) return nullptr;
    ObjectPtr<AtspiStateSet> states(stateSet(processIdentifier, found->second.object.get()));
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return nullptr;
    return retained(found->second.object.get());
}

AtspiStateSet* AtspiAccessibility::Session::stateSet(std::int32_t processIdentifier, AtspiAccessible* object) {
    // libatspi reports no error here: a reply that took most of the deadline is the sign of a
    // stuck application.
    const auto started = Clock::now();
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    if (Clock::now() - started >= deadline / 2) quarantined[processIdentifier] = Clock::now() + quarantine;
    return states;
}

namespace {

/// The application of a process among the desktop's, or none. The registry and the bus answer
/// these, not the application.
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

}  // namespace

ObjectPtr<AtspiAccessible> AtspiAccessibility::Session::findFocused(std::int32_t process, std::int32_t& error) {
    error = platform::AXError::success;
    if (!available) {
        error = platform::AXError::apiDisabled;
        return nullptr;
    }
    if (isQuarantined(process)) {
        error = platform::AXError::cannotComplete;
        return nullptr;
    }
    if (auto known = focusedIn(process)) return known;
    if (isQuarantined(process)) {
        error = platform::AXError::cannotComplete;
        return nullptr;
    }
    auto application = applicationOf(process);
    if (!application) {
        error = platform::AXError::failure;
        return nullptr;
    }
    // Breadth first, within a bounded number of objects and one deadline for the whole search: big
    // trees are not walked whole, and an application too slow for that counts as stuck.
    constexpr int objectLimit = 400;
    const auto giveUp = Clock::now() + deadline;
    std::deque<ObjectPtr<AtspiAccessible>> queue;
    queue.push_back(std::move(application));
    for (int visited = 0; !queue.empty() && visited < objectLimit; ++visited) {
        ObjectPtr<AtspiAccessible> object = std::move(queue.front());
        queue.pop_front();
        ObjectPtr<AtspiStateSet> states(stateSet(process, object.get()));
        if (Clock::now() >= giveUp || isQuarantined(process)) {
            quarantined[process] = Clock::now() + quarantine;
            error = platform::AXError::cannotComplete;
            return nullptr;
        }
        if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return object;
        const int children =
            ask(process, error, [&](GError** e) { return atspi_accessible_get_child_count(object.get(), e); });
        if (error != platform::AXError::success) return nullptr;
        for (int index = 0; index < children; ++index) {
            ObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(object.get(), index, nullptr));
            if (child) queue.push_back(std::move(child));
        }
    }
    error = platform::AXError::noValue;
    return nullptr;
}

std::int32_t AtspiAccessibility::Session::findActiveProcess() {
    if (!available) return 0;
    ObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) return 0;
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int index = 0; index < count; ++index) {
        ObjectPtr<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), index, nullptr));
        if (!application) continue;
        const auto process = static_cast<std::int32_t>(atspi_accessible_get_process_id(application.get(), nullptr));
        if (isQuarantined(process)) continue;
        std::int32_t error = platform::AXError::success;
        const int windows =
            ask(process, error, [&](GError** e) { return atspi_accessible_get_child_count(application.get(), e); });
        for (int window = 0; window < windows && error == platform::AXError::success; ++window) {
            ObjectPtr<AtspiAccessible> frame(atspi_accessible_get_child_at_index(application.get(), window, nullptr));
            if (!frame) continue;
            ObjectPtr<AtspiStateSet> states(stateSet(process, frame.get()));
            if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE)) return process;
        }
    }
    return 0;
}

bool AtspiAccessibility::Session::isQuarantined(std::int32_t processIdentifier) {
    const auto found = quarantined.find(processIdentifier);
    if (found == quarantined.end()) return false;
    if (Clock::now() < found->second) return true;
    quarantined.erase(found);
    return false;
}

}  // namespace parlivox::atspi
