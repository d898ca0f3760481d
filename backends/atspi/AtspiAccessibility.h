// SPDX-License-Identifier: GPL-3.0-or-later
// backends/atspi: accessibility over AT-SPI 2 (libatspi): the focused field, its selection and text; no X11, no Qt.
// Threads: the main thread owns libatspi and its GLib main context, which Qt's event loop runs.

#pragma once

#include "platform/Accessibility.h"
#include "platform/Subscription.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;

namespace parlivox::atspi {

struct AtspiAccessibilityOptions {
    /// Whether the process may watch and send input; the desktop backend knows.
    std::function<bool()> trusted;
    /// How long one request may wait for an application before it counts as missing.
    std::chrono::milliseconds deadline{200};
    /// How long an application that missed a deadline is not asked again.
    std::chrono::milliseconds quarantine{2000};
};

/// The accessibility service over AT-SPI 2 (libatspi, on the GLib main context that Qt's event
/// loop runs). It follows the focus from AT-SPI's focus events instead of searching the
/// applications' trees on each request, gives every request a deadline, and fails each request
/// cleanly when the accessibility bus is off or absent. Main thread only.
class AtspiAccessibility final : public platform::Accessibility {
public:
    using Options = AtspiAccessibilityOptions;

    explicit AtspiAccessibility(Options options);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    bool isProcessTrusted() override;
    /// X11 asks nobody for the permission: there is nothing to prompt for.
    bool isProcessTrustedWithPrompt(bool prompt) override;
    platform::AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override;
    platform::AccessibilityElementRef systemWideElement() override;

    /// Whether the accessibility bus answered at start.
    bool isAvailable() const { return available_; }

    /// The object that has the focus as AT-SPI last reported it.
    struct Focus {
        std::int32_t processIdentifier = 0;
        bool isPasswordField = false;
    };
    std::optional<Focus> focus() const;
    /// The application in front is on the accessibility bus but has not answered where its
    /// focus is: it may be a password field.
    bool isFocusUnknown() const;
    /// The process is in front now: its focused object is the one it last reported or, when it
    /// reported none (it had the focus before this program started), the one a search finds.
    void findFocus(std::int32_t processIdentifier);
    /// Where the focus is when no focus event has said it (the service started after the
    /// programs did): the application whose window is active, and the object focused in it.
    void findFocusInTheActiveApplication();
    /// Runs on the main thread after each focus change AT-SPI reports.
    platform::Subscription addFocusObserver(std::function<void()> observer) {
        return focusObservers_.add(std::move(observer));
    }

    /// Shared by the elements, which may outlive a request but not the service's state.
    struct Session;

private:
    static void focusChanged(AtspiEvent* event, void* self);

    Options options_;
    bool available_ = false;
    std::shared_ptr<Session> session_;
    AtspiEventListener* listener_ = nullptr;
    platform::ObserverList<> focusObservers_;
};

}  // namespace parlivox::atspi
