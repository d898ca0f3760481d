#include "backends/atspi/AtspiAccessibility.h"

#include "backends/atspi/AtspiElements.h"
#include "backends/atspi/AtspiSession.h"

#include <atspi/atspi.h>

namespace parlivox::atspi {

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
    if (listener_ != nullptr) atspi_event_listener_register(listener_, "object:state-changed:focused", nullptr);
}

AtspiAccessibility::~AtspiAccessibility() {
    if (listener_ != nullptr) {
        atspi_event_listener_deregister(listener_, "object:state-changed:focused", nullptr);
        g_object_unref(listener_);
    }
}

void AtspiAccessibility::focusChanged(AtspiEvent* event, void* data) {
    auto* self = static_cast<AtspiAccessibility*>(data);
    // Losing the focus is followed by another object gaining it; only the gain tells where it is.
    if (event != nullptr && event->detail1 == 1 && event->source != nullptr)
        self->session_->focusMovedTo(event->source);
    if (event != nullptr) g_boxed_free(ATSPI_TYPE_EVENT, event);
    if (self->focusObserver_) self->focusObserver_();
}

bool AtspiAccessibility::isProcessTrusted() { return options_.trusted && options_.trusted(); }

bool AtspiAccessibility::isProcessTrustedWithPrompt(bool) { return isProcessTrusted(); }

platform::AccessibilityElementRef AtspiAccessibility::applicationElement(std::int32_t processIdentifier) {
    return makeApplicationElement(session_, processIdentifier);
}

platform::AccessibilityElementRef AtspiAccessibility::systemWideElement() { return makeSystemWideElement(session_); }

void AtspiAccessibility::findFocus(std::int32_t processIdentifier) {
    std::int32_t error = platform::AXError::success;
    if (auto focused = session_->findFocused(processIdentifier, error)) session_->focusMovedTo(focused.get());
}

std::optional<AtspiAccessibility::Focus> AtspiAccessibility::focus() const {
    if (!session_->focused) return std::nullopt;
    return Focus{session_->focusedProcess, session_->focusedIsPassword};
}

}  // namespace parlivox::atspi
