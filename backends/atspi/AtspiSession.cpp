// SPDX-License-Identifier: GPL-3.0-or-later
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
        // A field whose role is not known may be a password field: it is asked again later.
        focusByProcess.erase(process);
        unanswered.insert(process);
        undescribed[process] = retained(object);
        return;
    }
    focusByProcess[process] = Focused{retained(object), role == ATSPI_ROLE_PASSWORD_TEXT, role == ATSPI_ROLE_TERMINAL};
    unanswered.erase(process);
    undescribed.erase(process);
}

void AtspiAccessibility::Session::processActivated(std::int32_t processIdentifier) {
    processInFront = processIdentifier;
}

void AtspiAccessibility::Session::caretMovedIn(AtspiAccessible* object) {
    const auto process = static_cast<std::int32_t>(atspi_accessible_get_process_id(object, nullptr));
    caretByProcess[process] = retained(object);
}

ObjectPtr<AtspiAccessible> AtspiAccessibility::Session::stillFocused(std::int32_t processIdentifier,
                                                                     AtspiAccessible* object, bool isTerminal,
                                                                     bool* takesText) {
    ObjectPtr<AtspiStateSet> states(stateSet(processIdentifier, object));
    const auto has = [&](AtspiStateType state) { return states && atspi_state_set_contains(states.get(), state); };
    // GTK 4 says nothing of what it shows: the focus alone counts.
    if (!has(ATSPI_STATE_FOCUSED)) return nullptr;
    if (takesText) *takesText = has(ATSPI_STATE_EDITABLE) || isTerminal;
    return retained(object);
}

ObjectPtr<AtspiAccessible> AtspiAccessibility::Session::focusedIn(std::int32_t processIdentifier, bool* takesText) {
    const auto found = focusByProcess.find(processIdentifier);
    if (found == focusByProcess.end()) return nullptr;
    return stillFocused(processIdentifier, found->second.object.get(), found->second.isTerminal, takesText);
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

ObjectPtr<AtspiAccessible> AtspiAccessibility::Session::findFocused(std::int32_t process, std::int32_t& error,
                                                                    bool lookForField) {
    error = platform::AXError::success;
    if (!available) {
        error = platform::AXError::apiDisabled;
        return nullptr;
    }
    if (isQuarantined(process)) {
        error = platform::AXError::cannotComplete;
        return nullptr;
    }
    bool takesText = false;
    auto known = focusedIn(process, &takesText);
    if (known && (takesText || !lookForField)) return known;
    if (isQuarantined(process)) {
        error = platform::AXError::cannotComplete;
        return nullptr;
    }
    if (lookForField) {
        // Reported focus that takes no text may stand in for a field that does: Kate reports the
        // focus moving to a cell of its completion list while its text keeps it, Writer its root
        // pane while the caret is in a paragraph. The field where the caret moved last, while it
        // has the focus, is the one the user types into.
        const auto caret = caretByProcess.find(process);
        if (caret != caretByProcess.end()) {
            bool caretTakesText = false;
            auto field = stillFocused(process, caret->second.get(), false, &caretTakesText);
            if (field && caretTakesText) {
                focusMovedTo(field.get());
                return field;
            }
        }
    }
    auto found = searchFocused(process, error);
    if (error == platform::AXError::cannotComplete) return nullptr;
    error = platform::AXError::success;
    if (found.field) {
        focusMovedTo(found.field.get());
        return std::move(found.field);
    }
    if (known) return known;
    if (found.other) return std::move(found.other);
    error = platform::AXError::noValue;
    return nullptr;
}

AtspiAccessibility::Session::Search AtspiAccessibility::Session::searchFocused(std::int32_t process,
                                                                               std::int32_t& error) {
    Search found;
    auto application = applicationOf(process);
    if (!application) {
        error = platform::AXError::failure;
        return found;
    }
    // Breadth first, what is on screen before what is not, within a bounded number of objects and
    // one deadline for the whole search: big trees are not walked whole (Kate hides large ones).
    // GTK 4 says nothing is on screen: then it is all one. An application that let one request
    // wait most of the deadline counts as stuck.
    constexpr int objectLimit = 400;
    const auto giveUp = Clock::now() + deadline;
    std::deque<ObjectPtr<AtspiAccessible>> shown;
    std::deque<ObjectPtr<AtspiAccessible>> hidden;
    shown.push_back(std::move(application));
    for (int visited = 0; (!shown.empty() || !hidden.empty()) && visited < objectLimit && Clock::now() < giveUp;
         ++visited) {
        auto& queue = shown.empty() ? hidden : shown;
        ObjectPtr<AtspiAccessible> object = std::move(queue.front());
        queue.pop_front();
        ObjectPtr<AtspiStateSet> states(stateSet(process, object.get()));
        if (isQuarantined(process)) {
            error = platform::AXError::cannotComplete;
            return {};
        }
        const auto has = [&](AtspiStateType state) { return states && atspi_state_set_contains(states.get(), state); };
        if (has(ATSPI_STATE_FOCUSED)) {
            if (has(ATSPI_STATE_EDITABLE) || atspi_accessible_get_role(object.get(), nullptr) == ATSPI_ROLE_TERMINAL) {
                found.field = std::move(object);
                return found;
            }
            if (!found.other) found.other = retained(object.get());
        }
        const int children =
            ask(process, error, [&](GError** e) { return atspi_accessible_get_child_count(object.get(), e); });
        if (error != platform::AXError::success) return {};
        auto& into = visited == 0 || has(ATSPI_STATE_SHOWING) ? shown : hidden;
        for (int index = 0; index < children; ++index) {
            ObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(object.get(), index, nullptr));
            if (child) into.push_back(std::move(child));
        }
    }
    return found;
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
