// SPDX-License-Identifier: GPL-3.0-or-later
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
    /// The caret moved in that object: its field is the one typed into, as long as it has the focus.
    void caretMovedIn(AtspiAccessible* object);
    /// The object focused in that process, if AT-SPI said so and it still has the focus;
    /// `takesText` tells whether it is a field that takes text (editable, or a terminal).
    ObjectPtr<AtspiAccessible> focusedIn(std::int32_t processIdentifier, bool* takesText = nullptr);
    /// The object focused in that process: the one AT-SPI reported or, when none was, found by a
    /// bounded search of the application. Looking for a field, a reported focus that takes no text
    /// gives way to the field where the caret last moved, or one the search finds. None with
    /// `error` set when it cannot be told.
    ObjectPtr<AtspiAccessible> findFocused(std::int32_t processIdentifier, std::int32_t& error,
                                           bool lookForField = false);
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

    /// What a search of an application's objects found focused: a field that takes
    /// text, else the first focused object.
    struct Search {
        ObjectPtr<AtspiAccessible> field;
        ObjectPtr<AtspiAccessible> other;
    };
    Search searchFocused(std::int32_t processIdentifier, std::int32_t& error);

    bool isQuarantined(std::int32_t processIdentifier);
    /// `object` when it has the focus.
    ObjectPtr<AtspiAccessible> stillFocused(std::int32_t processIdentifier, AtspiAccessible* object, bool isTerminal,
                                            bool* takesText);
    /// An object's states, asked of its application under the deadline.
    AtspiStateSet* stateSet(std::int32_t processIdentifier, AtspiAccessible* object);

    const std::chrono::milliseconds deadline;
    const std::chrono::milliseconds quarantine;
    bool available = false;
    struct Focused {
        ObjectPtr<AtspiAccessible> object;
        bool isPassword = false;
        bool isTerminal = false;
    };
    /// The last object each process reported focused: a window that becomes active again often
    /// does not report its focus anew.
    std::map<std::int32_t, Focused> focusByProcess;
    /// The object each process last moved a caret in.
    std::map<std::int32_t, ObjectPtr<AtspiAccessible>> caretByProcess;
    std::int32_t processInFront = 0;
    /// Processes asked for their focus that did not answer in time: what has their focus is not
    /// known until they report it.
    std::set<std::int32_t> unanswered;
    /// The object each unanswered process last reported focused, whose role it did not say then.
    std::map<std::int32_t, ObjectPtr<AtspiAccessible>> undescribed;
    std::map<std::int32_t, Clock::time_point> quarantined;
};

}  // namespace parlivox::atspi
