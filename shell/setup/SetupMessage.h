// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Translatable.h"

#include <string>
#include <vector>

namespace parlivox::shell {

/// A text the setup shows: an English text marked for translation in the context "DesktopSetup",
/// with %1, %2 ... standing for its arguments, themselves messages or words shown as they are
/// (paths, names).
class SetupMessage {
public:
    static constexpr const char* context = "DesktopSetup";

    SetupMessage() = default;
    /// A marked text.
    SetupMessage(const char* text, std::vector<SetupMessage> arguments = {});
    /// Words shown as they are, never translated.
    SetupMessage(std::string verbatim);

    /// In the user's language, the arguments in place.
    std::string shown(const platform::Translate& translate = platform::untranslated) const;
    /// The marked text; null for verbatim words.
    const char* text() const { return text_; }
    bool operator==(const SetupMessage& other) const;

private:
    const char* text_ = nullptr;
    std::string verbatim_;
    std::vector<SetupMessage> arguments_;
};

}  // namespace parlivox::shell
