// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

namespace parlivox::fcitx5 {

/// The pasteboard of the conversions inside the input method: the addon's own, never the user's
/// clipboard. An input method can commit text but not set the clipboard and put it back, so a
/// selection is replaced by committing the converted text (what a paste of this pasteboard does)
/// and the user's clipboard is never touched. A paste the addon made counts as a read. Main
/// thread only.
class Fcitx5Pasteboard final : public platform::Pasteboard {
public:
    std::optional<std::string> string() override;
    void clearContents() override;
    void setString(const std::string& text) override;
    Contents contents() override { return contents_; }
    void setContents(const Contents& contents) override;
    std::uint64_t changeCount() override { return changeCount_; }
    std::uint64_t readCount() override { return readCount_; }

    /// A paste took the text into a field.
    void pasted() { ++readCount_; }

private:
    Contents contents_;
    std::uint64_t changeCount_ = 0;
    std::uint64_t readCount_ = 0;
};

}  // namespace parlivox::fcitx5
