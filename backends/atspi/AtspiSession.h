#pragma once

#include "backends/atspi/AtspiAccessibility.h"
#include "backends/atspi/Glib.h"
#include "platform/Accessibility.h"

#include <atspi/atspi.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>

namespace parlivox::atspi {

/// What the service knows between requests: where the focus is and which applications missed
/// a deadline. Main thread only.
struct AtspiAccessibility::Session {
    using Clock = std::chrono::steady_clock;

    Session(std::chrono::milliseconds deadline, std::chrono::milliseconds quarantine)
        : deadline(deadline), quarantine(quarantine) {}

    /// An object gained the focus: it is the focus of its process, and that process is in front.
    void focusMovedTo(AtspiAccessible* object);
    /// A window of that process became active: the process is in front, with the focus it had.
    void processActivated(std::int32_t processIdentifier);
    /// The object focused in that process, if AT-SPI said so and it still has the focus.
    ObjectPtr<AtspiAccessible> focusedIn(std::int32_t processIdentifier);
    /// The object focused in that process: the one AT-SPI reported or, when none was, found by a
    /// bounded search of the application. None with `error` set when it cannot be told.
    ObjectPtr<AtspiAccessible> findFocused(std::int32_t processIdentifier, std::int32_t& error);
    /// The process of the application with an active window, asked of each application under
    /// the deadline; 0 when none is.
    std::int32_t findActiveProcess();

    /// Runs one request to an application. A request that fails after waiting most of the
    /// deadline means the application is stuck: it is not asked again for a while.
    template <typename Call>
    auto ask(std::int32_t processIdentifier, std::int32_t& error, Call&& call) -> decltype(call(nullptr)) {
        using Result = decltype(call(nullptr));
        if (!available) {
            error = platform::AXError::apiDisabled;
            return Result{};
        }
        if (isQuarantined(processIdentifier)) {
            error = platform::AXError::cannotComplete;
            return Result{};
        }
        GError* raw = nullptr;
        const auto started = Clock::now();
        auto result = call(&raw);
        ErrorPtr failure(raw);
        if (failure) {
            const bool stuck = Clock::now() - started >= deadline / 2;
            if (stuck) quarantined[processIdentifier] = Clock::now() + quarantine;
            error = stuck ? platform::AXError::cannotComplete : platform::AXError::failure;
            return Result{};
        }
        error = platform::AXError::success;
        return result;
    }

    bool isQuarantined(std::int32_t processIdentifier);
    /// An object's states, asked of its application under the deadline.
    AtspiStateSet* stateSet(std::int32_t processIdentifier, AtspiAccessible* object);

    const std::chrono::milliseconds deadline;
    const std::chrono::milliseconds quarantine;
    bool available = false;
    struct Focused {
        ObjectPtr<AtspiAccessible> object;
        bool isPassword = false;
    };
    /// The last object each process reported focused: a window that becomes active again often
    /// does not report its focus anew.
    std::map<std::int32_t, Focused> focusByProcess;
    std::int32_t processInFront = 0;
    /// Processes asked for their focus that did not answer in time: what has their focus is not
    /// known until they report it.
    std::set<std::int32_t> unanswered;
    std::map<std::int32_t, Clock::time_point> quarantined;
};

}  // namespace parlivox::atspi
