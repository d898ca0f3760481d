#pragma once

#include "platform/Pasteboard.h"

namespace parlivox::app {

/// The clipboard (the X CLIPBOARD selection on X11) through Qt's clipboard. Every content type
/// Qt can name is kept with its bytes. Use it on the GUI thread while the QGuiApplication exists;
/// without one it is empty and ignores changes.
///
/// Qt learns that another client took the clipboard from an event on the main loop, and until then
/// asks the new owner for the old owner's types: read it after the loop has turned since a copy.
class QtPasteboard final : public platform::Pasteboard {
public:
    std::optional<std::string> string() override;
    void clearContents() override;
    void setString(const std::string& text) override;
    Contents contents() override;
    void setContents(const Contents& contents) override;

private:
    class ExactMimeData;
};

}  // namespace parlivox::app
