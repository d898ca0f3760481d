// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"

#include <memory>

namespace parlivox::fcitx5::testing {

/// A program the tests start that starts programs of its own (a browser's content processes, an
/// office suite's own starter): when it goes, it and every process it started are stopped, by
/// their PIDs.
class ProgramTree {
public:
    /// Throws std::runtime_error when the program cannot be started.
    explicit ProgramTree(xsession::ProcessOptions options);
    ~ProgramTree();
    ProgramTree(const ProgramTree&) = delete;
    ProgramTree& operator=(const ProgramTree&) = delete;

    xsession::Process& process() { return *process_; }
    /// SIGTERM to the program, then to what it left behind, SIGKILL to what stays.
    void stop();

private:
    std::unique_ptr<xsession::Process> process_;
};

}  // namespace parlivox::fcitx5::testing
