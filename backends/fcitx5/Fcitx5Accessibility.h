// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/fcitx5/Fcitx5FieldText.h"
#include "platform/Accessibility.h"

namespace parlivox::fcitx5 {

/// The focused field as an accessibility element, from what the input method knows of it: where
/// its surrounding text shows a selection that can be believed, the field answers from that;
/// elsewhere the requests go to the desktop's accessibility service (AT-SPI), when there is one.
/// Main thread only.
class Fcitx5Accessibility final : public platform::Accessibility {
public:
    Fcitx5Accessibility(const Fcitx5FieldText& field, platform::Accessibility* desktop)
        : field_(field), desktop_(desktop) {}

    /// The input method needs no permission to see the keys of its own fields.
    bool isProcessTrusted() override { return true; }
    bool isProcessTrustedWithPrompt(bool) override { return true; }
    platform::AccessibilityElementRef applicationElement(std::int32_t processIdentifier) override;
    platform::AccessibilityElementRef systemWideElement() override;

    /// The desktop's accessibility service, which may start after the input method did.
    void setDesktop(platform::Accessibility* desktop) { desktop_ = desktop; }

private:
    const Fcitx5FieldText& field_;
    platform::Accessibility* desktop_;
};

}  // namespace parlivox::fcitx5
