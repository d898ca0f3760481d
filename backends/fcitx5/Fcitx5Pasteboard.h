#pragma once

#include "platform/Pasteboard.h"

namespace parlivox::fcitx5 {

/// The pasteboard of the conversions inside the input method: the addon's own, never the user's
/// clipboard. An input method can commit text but not set the clipboard and put it back, so a
/// selection is replaced by committing the converted text (what a paste of this pasteboard does)
/// and the user's clipboard is never touched. Main thread only.
class Fcitx5Pasteboard final : public platform::Pasteboard {
public:
    std::optional<std::string> string() override;
    void clearContents() override { contents_.clear(); }
    void setString(const std::string& text) override { contents_[plainTextType] = text; }
    Contents contents() override { return contents_; }
    void setContents(const Contents& contents) override { contents_ = contents; }

private:
    Contents contents_;
};

}  // namespace parlivox::fcitx5
