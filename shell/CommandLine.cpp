// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/CommandLine.h"

#include <algorithm>

namespace parlivox::shell {

namespace {

std::string names(const CommandLine::Option& option) {
    return *option.shortName ? std::string(option.shortName) + ", " + option.longName : option.longName;
}

/// "parlivox: MESSAGE" with %1 replaced by the quoted argument, then the usage.
std::string mistake(const platform::Translate& translate, const char* text, const std::string& argument) {
    std::string message = translate("CommandLine", text);
    if (const auto at = message.find("%1"); at != std::string::npos) message.replace(at, 2, "\"" + argument + "\"");
    return "parlivox: " + message + "\n" + CommandLine::usage(translate);
}

}  // namespace

const std::vector<CommandLine::Option>& CommandLine::options() {
    static const std::vector<Option> all{
        {Request::log, "", "--log",
         PARLIVOX_TRANSLATABLE("CommandLine", "print the diagnostic log on standard output")},
        {Request::settings, "", "--settings",
         PARLIVOX_TRANSLATABLE("CommandLine", "open the settings window at launch")},
        {Request::setup, "", "--setup",
         PARLIVOX_TRANSLATABLE("CommandLine", "set fcitx5 up as this desktop's input method and exit")},
        {Request::undo, "", "--undo", PARLIVOX_TRANSLATABLE("CommandLine", "with --setup: put back what it changed")},
        {Request::yes, "", "--yes", PARLIVOX_TRANSLATABLE("CommandLine", "with --setup: change files without asking")},
        {Request::help, "-h", "--help", PARLIVOX_TRANSLATABLE("CommandLine", "show this help and exit")},
        {Request::version, "-v", "--version", PARLIVOX_TRANSLATABLE("CommandLine", "show the version and exit")},
    };
    return all;
}

std::string CommandLine::usage(const platform::Translate& translate) {
    static constexpr const char* synopsis = PARLIVOX_TRANSLATABLE("CommandLine", "Usage: parlivox [OPTION]...");
    static constexpr const char* summary = PARLIVOX_TRANSLATABLE(
        "CommandLine",
        "Fixes text typed in the wrong keyboard layout: tap Shift twice to convert the last word,\n"
        "the selection or the copied text between English and Russian, Ukrainian or Belarusian.");
    std::string text = translate("CommandLine", synopsis) + '\n' + translate("CommandLine", summary);
    text += "\n\n";
    std::size_t width = 0;
    for (const auto& option : options()) width = std::max(width, names(option).size());
    for (const auto& option : options()) {
        const auto shown = names(option);
        text += "  " + shown + std::string(width - shown.size() + 2, ' ') +
                translate("CommandLine", option.description) + '\n';
    }
    return text;
}

CommandLine CommandLine::parse(const std::vector<std::string>& arguments, const platform::Translate& translate) {
    CommandLine line;
    for (const auto& argument : arguments) {
        const auto& all = options();
        const auto option = std::find_if(all.begin(), all.end(), [&](const Option& candidate) {
            return argument == candidate.longName || (*candidate.shortName && argument == candidate.shortName);
        });
        if (option == all.end()) {
            line.exitStatus = 2;
            line.message = mistake(translate, PARLIVOX_TRANSLATABLE("CommandLine", "unknown option %1"), argument);
            return line;
        }
        switch (option->request) {
            case Request::log:
                line.echoLog = true;
                break;
            case Request::settings:
                line.showSettings = true;
                break;
            case Request::setup:
                line.setup = true;
                break;
            case Request::undo:
                line.undo = true;
                break;
            case Request::yes:
                line.assumeYes = true;
                break;
            case Request::help:
                line.exitStatus = 0;
                line.message = usage(translate);
                return line;
            case Request::version:
                line.exitStatus = 0;
                line.message = "parlivox " PARLIVOX_VERSION
                               "\n"
                               "Copyright (C) " PARLIVOX_COPYRIGHT
                               "\n"
                               "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                               "This is free software: you are free to change and redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n";
                return line;
        }
    }
    if (!line.setup && (line.undo || line.assumeYes)) {
        line.exitStatus = 2;
        line.message = mistake(translate, PARLIVOX_TRANSLATABLE("CommandLine", "%1 works only with --setup"),
                               line.undo ? "--undo" : "--yes");
    }
    return line;
}

}  // namespace parlivox::shell
