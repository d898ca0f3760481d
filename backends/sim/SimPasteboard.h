// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Pasteboard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::sim {

/// The simulated general pasteboard: any number of content types, each with its bytes.
/// Only the plain-text type is a string to the engine; everything else is opaque data.
class SimPasteboard final : public platform::Pasteboard {
public:
    static constexpr const char* imageType = "image/png";
    static constexpr const char* richTextType = "text/rtf";

    std::optional<std::string> string() override;
    void clearContents() override;
    void setString(const std::string& text) override;
    Contents contents() override;
    void setContents(const Contents& contents) override;

    /// Another program puts `data` under `type`, leaving other types as they are.
    void setData(const std::string& type, std::string data);
    std::optional<std::string> data(const std::string& type) const;
    bool hasType(const std::string& type) const { return contents_.count(type) != 0; }
    /// The content types present, sorted.
    std::vector<std::string> types() const;
    bool isEmpty() const { return contents_.empty(); }

    /// Another program leaves only an image on the pasteboard (a copied screenshot, say).
    void putImage(std::string pngBytes = "\x89PNG\r\n\x1a\n");
    /// Another program puts `text` there alone, as a copy does.
    void copyFromAnotherProgram(const std::string& text);
    /// The application in front copies `text`.
    void copyFromFrontmostApplication(const std::string& text);

    std::uint64_t changeCount() override { return changeCount_; }
    std::uint64_t readCount() override { return readCount_; }
    Writes writes() override { return writes_; }
    /// An application read the contents to paste them.
    void noteRead() { ++readCount_; }

private:
    Contents contents_;
    std::uint64_t changeCount_ = 0;
    std::uint64_t readCount_ = 0;
    Writes writes_;
};

}  // namespace parlivox::sim
