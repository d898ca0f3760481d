// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

namespace parlivox::app {

/// The clipboard (the X CLIPBOARD selection on X11) through Qt's clipboard. Every content type
/// Qt can name is kept with its bytes. Use it on the GUI thread while the QGuiApplication exists;
/// without one it is empty and ignores changes.
///
/// Qt learns that another client took the clipboard from an event on the main loop, and until then
/// asks the new owner for the old owner's types: read it after the loop has turned since a copy.
class QtPasteboard final : public platform::Pasteboard {
public:
    QtPasteboard();
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    std::optional<std::string> string() override;
    void clearContents() override;
    void setString(const std::string& text) override;
    Contents contents() override;
    void setContents(const Contents& contents) override;
    /// Counts Qt's change notices, which come for this program's own changes and, once the loop
    /// has turned, for another client taking the clipboard.
    std::uint64_t changeCount() override { return counts_->changes; }
    /// Counts the requests of other clients for what this program put there.
    std::uint64_t readCount() override { return counts_->reads; }
    /// As the source set last tells; without one every change counts as the frontmost
    /// application's.
    Writes writes() override { return writesSource_ ? writesSource_() : Writes{changeCount(), 0}; }
    /// Who tells who wrote (the X11 desktop), or none.
    void setWritesSource(std::function<Writes()> source) { writesSource_ = std::move(source); }
    /// A resource ID of the X connection through which Qt owns the clipboard; 0 off X11.
    static std::uint32_t x11Client();

private:
    class ExactMimeData;
    struct Counts {
        std::uint64_t changes = 0;
        std::uint64_t reads = 0;
        bool readingOurselves = false;  // our own reads are no one else's
    };
    /// Read own contents without counting it as another client's request.
    template <typename Read>
    auto readOurselves(Read&& read);

    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();  // shared with the mime data handed out
    std::unique_ptr<QObject> context_;
    std::function<Writes()> writesSource_;
};

}  // namespace parlivox::app
