#include "backends/atspi/AtspiSession.h"

namespace parlivox::atspi {

void AtspiAccessibility::Session::focusMovedTo(AtspiAccessible* object) {
    focused = retained(object);
    // Both come with the event's cache or from the bus daemon, not from the application.
    focusedProcess = static_cast<std::int32_t>(atspi_accessible_get_process_id(object, nullptr));
    focusedIsPassword = atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_PASSWORD_TEXT;
}

ObjectPtr<AtspiAccessible> AtspiAccessibility::Session::focusedIn(std::int32_t processIdentifier) {
    if (!focused || focusedProcess != processIdentifier) return nullptr;
    ObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(focused.get()));
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return nullptr;
    return retained(focused.get());
}

bool AtspiAccessibility::Session::isQuarantined(std::int32_t processIdentifier) {
    const auto found = quarantined.find(processIdentifier);
    if (found == quarantined.end()) return false;
    if (Clock::now() < found->second) return true;
    quarantined.erase(found);
    return false;
}

}  // namespace parlivox::atspi
