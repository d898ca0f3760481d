// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Translatable.h"

#include <optional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// What the command line asks for. Parlivox needs no options to do its job; these help to see
/// what it does.
struct CommandLine {
    enum class Request { log, settings, setup, undo, yes, help, version };
    struct Option {
        Request request;
        /// "-v", or empty when the option has no short form.
        const char* shortName;
        const char* longName;
        /// Marked for translation in the context "CommandLine".
        const char* description;
    };

    /// Switch the log on at launch and print every entry on standard output as it is published.
    bool echoLog = false;
    /// Open the settings (the welcome window, as the menu's "Settings..." does) at launch: the
    /// way to them where the desktop shows no tray.
    bool showSettings = false;
    /// Set up fcitx5 for this desktop (or, with `undo`, put the files back) instead of running.
    bool setup = false;
    bool undo = false;
    /// Change files without asking first.
    bool assumeYes = false;
    /// Set when the program should end at once with this status (help, version, a bad option);
    /// `message` then goes to standard output (status 0) or standard error.
    std::optional<int> exitStatus;
    std::string message;

    /// Every option, in the order the help lists them.
    static const std::vector<Option>& options();
    static CommandLine parse(const std::vector<std::string>& arguments,
                             const platform::Translate& translate = platform::untranslated);
    static std::string usage(const platform::Translate& translate = platform::untranslated);
};

}  // namespace parlivox::shell
