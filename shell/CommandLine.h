#pragma once

#include <optional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// What the command line asks for. Parlivox needs no options to do its job; these help to see
/// what it does.
struct CommandLine {
    /// Switch the log on at launch and print every entry on standard output as it is published.
    bool echoLog = false;
    /// Set when the program should end at once with this status (help, version, a bad option);
    /// `message` then goes to standard output (status 0) or standard error.
    std::optional<int> exitStatus;
    std::string message;

    static CommandLine parse(const std::vector<std::string>& arguments);
    static const char* usage();
};

}  // namespace parlivox::shell
