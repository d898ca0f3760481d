// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"

#include <filesystem>
#include <optional>
#include <string>

namespace parlivox::shell {

/// Launch at login through XDG autostart: the desktop entry autostart/parlivox.desktop in the
/// user's configuration directory, which session managers start at login. The program counts as
/// registered while that entry exists, starts this program and is not switched off.
class XdgAutostart final : public platform::LoginItemService {
public:
    static constexpr const char* entryName = "parlivox.desktop";

    /// The entry under `configHome`/autostart that starts `executable`.
    XdgAutostart(std::filesystem::path configHome, std::filesystem::path executable);
    /// This program's entry in the user's configuration directory.
    static XdgAutostart forThisProgram();

    platform::LoginItemStatus status() override;
    bool registerItem() override;
    bool unregisterItem() override;

    const std::filesystem::path& entryPath() const { return entryPath_; }

    /// The Exec value that runs `program` with no arguments, quoted and escaped as desktop
    /// entries want it.
    static std::string execValue(const std::string& program);
    /// `text` as a desktop entry's string value (TryExec's), with its escapes.
    static std::string stringValue(const std::string& text);
    /// The program an Exec value runs (its first argument, unescaped); nullopt when malformed.
    static std::optional<std::string> execProgram(const std::string& value);

private:
    bool startsThisProgram(const std::string& program) const;

    std::filesystem::path entryPath_;
    std::filesystem::path executable_;
};

}  // namespace parlivox::shell
