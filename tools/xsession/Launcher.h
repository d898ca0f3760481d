// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

namespace parlivox::xsession {

/// Starts programs so that they end with this program even when it crashes or is killed: each child
/// asks for SIGTERM when its parent goes. Linux sends that signal when the *thread* that forked the
/// child ends, so every fork happens on one thread that lives as long as the program.
class Launcher {
public:
    struct Request {
        /// A path to the program: looked up in PATH when it has no slash.
        std::string program;
        std::vector<std::string> argv;
        /// Complete, as NAME=value entries.
        std::vector<std::string> environment;
        /// Empty: the current directory.
        std::string workingDirectory;
        /// The child's standard input, output and error.
        std::array<int, 3> standard{-1, -1, -1};
        /// Descriptors the child gets as 3, 4, ... in this order; it inherits no other.
        std::vector<int> passed;
    };

    /// The child's PID once it runs the program; throws std::runtime_error when it cannot.
    static pid_t launch(const Request& request);
};

}  // namespace parlivox::xsession
