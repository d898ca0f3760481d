// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/atspi/AtspiAccessibility.h"

#include "backends/atspi/AtspiElements.h"
#include "backends/atspi/AtspiSession.h"

#include <atspi/atspi.h>

#include <array>
#include <set>
#include <string_view>

namespace parlivox::atspi {

namespace {
constexpr const char* focused = "object:state-changed:focused";
constexpr const char* activated = "window:activate";
constexpr const char* caretMoved = "object:text-caret-moved";
constexpr std::array<const char*, 3> events{focused, activated, caretMoved};
}  // namespace

AtspiAccessibility::AtspiAccessibility(Options options)
    : options_(std::move(options)), session_(std::make_shared<Session>(options_.deadline, options_.quarantine)) {
    // Without the accessibility bus every request fails at once and the rest of the program goes on:
    // a desktop without one is common, so libatspi's warning about it is kept off the terminal.
    g_log_set_handler(
        "dbind", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    const int status = atspi_init();
    available_ = status == 0 || status == 1;
    session_->available = available_;
    if (!available_) return;
    const int deadline = static_cast<int>(options_.deadline.count());
    atspi_set_timeout(deadline, deadline);
    listener_ = atspi_event_listener_new(&AtspiAccessibility::focusChanged, this, nullptr);
    if (listener_ != nullptr) {
        for (const char* event : events) atspi_event_listener_register(listener_, event, nullptr);
    }
}

AtspiAccessibility::~AtspiAccessibility() {
    if (listener_ != nullptr) {
        for (const char* event : events) atspi_event_listener_deregister(listener_, event, nullptr);
        g_object_unref(listener_);
    }
}

void AtspiAccessibility::focusChanged(AtspiEvent* event, void* data) {
    auto* self = static_cast<AtspiAccessibility*>(data);
    if (event != nullptr && event->source != nullptr && std::string_view(event->type) == caretMoved) {
        // Every key typed moves a caret: noted, nothing asked, no one told.
        self->session_->caretMovedIn(event->source);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
        return;
    }
    if (event != nullptr && event->source != nullptr) {
        if (std::string_view(event->type) == activated) {
            self->session_->processActivated(
                static_cast<std::int32_t>(atspi_accessible_get_process_id(event->source, nullptr)));
        } else if (event->detail1 == 1) {
            // Losing the focus is followed by another object gaining it; only the gain tells where it is.
            self->session_->focusMovedTo(event->source);
        }
    }
    if (event != nullptr) g_boxed_free(ATSPI_TYPE_EVENT, event);
    self->focusObservers_.notify();
}

bool AtspiAccessibility::isProcessTrusted() { return options_.trusted && options_.trusted(); }

bool AtspiAccessibility::isProcessTrustedWithPrompt(bool) { return isProcessTrusted(); }

platform::AccessibilityElementRef AtspiAccessibility::applicationElement(std::int32_t processIdentifier) {
    return makeApplicationElement(session_, processIdentifier);
}

platform::AccessibilityElementRef AtspiAccessibility::systemWideElement() { return makeSystemWideElement(session_); }

void AtspiAccessibility::findFocus(std::int32_t processIdentifier) {
    // A report whose object could not say its role is asked again first: no search may find
    // that object focused (LibreOffice, reporting its focus while it starts).
    for (const auto process : std::set{processIdentifier, session_->processInFront}) {
        const auto pending = session_->undescribed.find(process);
        if (pending == session_->undescribed.end()) continue;
        const auto object = retained(pending->second.get());
        session_->focusMovedTo(object.get());
        if (session_->unanswered.count(process) == 0) return;
    }
    std::int32_t error = platform::AXError::success;
    if (auto object = session_->findFocused(processIdentifier, error)) {
        session_->focusMovedTo(object.get());
        return;
    }
    session_->processActivated(processIdentifier);
    // An application that is on the bus but did not answer may have a password field focused.
    if (error == platform::AXError::cannotComplete) session_->unanswered.insert(processIdentifier);
}

void AtspiAccessibility::findFocusInTheActiveApplication() {
    if (const auto process = session_->findActiveProcess()) findFocus(process);
}

bool AtspiAccessibility::isFocusUnknown() const { return session_->unanswered.count(session_->processInFront) != 0; }

std::optional<AtspiAccessibility::Focus> AtspiAccessibility::focus() const {
    const auto found = session_->focusByProcess.find(session_->processInFront);
    if (found == session_->focusByProcess.end()) return std::nullopt;
    return Focus{found->first, found->second.isPassword};
}

}  // namespace parlivox::atspi
