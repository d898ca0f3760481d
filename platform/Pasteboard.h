// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace parlivox::platform {

/// The general pasteboard. It holds any number of content types, each with its bytes.
class Pasteboard {
public:
    static constexpr const char* plainTextType = "text/plain;charset=utf-8";

    /// Every content type with its data, as a whole.
    using Contents = std::map<std::string, std::string>;

    virtual ~Pasteboard() = default;
    /// The plain-text string, or none.
    virtual std::optional<std::string> string() = 0;
    /// Removes all contents.
    virtual void clearContents() = 0;
    /// Sets the plain-text string, leaving other types as they are.
    virtual void setString(const std::string& text) = 0;

    /// The whole contents, to save.
    virtual Contents contents() = 0;
    /// Replaces the whole contents with saved ones.
    virtual void setContents(const Contents& contents) = 0;

    /// Goes up each time the contents change, by this program's hand or another's.
    virtual std::uint64_t changeCount() = 0;
    /// Goes up each time another program reads what this program put on the pasteboard: a paste
    /// reached the application that asked.
    virtual std::uint64_t readCount() = 0;

    /// How often programs other than this one put something on the pasteboard: the application
    /// in front (the copy it was asked for, or one of the user's), and any other (a copy made
    /// elsewhere, a clipboard manager filling it, a password manager clearing it).
    struct Writes {
        std::uint64_t byFrontmostApplication = 0;
        std::uint64_t byOthers = 0;
        bool operator==(const Writes&) const = default;
    };
    /// A platform that cannot tell who wrote counts every change as the frontmost application's.
    virtual Writes writes() { return {changeCount(), 0}; }
};

}  // namespace parlivox::platform
