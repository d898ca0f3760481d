// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/ProgramTree.h"

#include "tools/xsession/SeenProcess.h"
#include "tools/xsession/Wait.h"

#include <algorithm>
#include <csignal>
#include <vector>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;

namespace {

std::vector<xsession::SeenProcess> descendantsOf(pid_t pid) {
    std::vector<xsession::SeenProcess> found = xsession::childrenOf(pid);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (auto& child : xsession::childrenOf(found[i].pid)) found.push_back(std::move(child));
    return found;
}

}  // namespace

ProgramTree::ProgramTree(xsession::ProcessOptions options)
    : process_(std::make_unique<xsession::Process>(std::move(options))) {}

ProgramTree::~ProgramTree() { stop(); }

void ProgramTree::stop() {
    if (!process_->isRunning()) {
        process_->stop();
        return;
    }
    // Once the program has gone, what it started belongs to no one that could be asked.
    const auto started = descendantsOf(process_->pid());
    process_->stop(5s);
    const auto anyRunning = [&] {
        return std::any_of(started.begin(), started.end(), [](const auto& p) { return p.isRunning(); });
    };
    for (const auto& child : started) child.signal(SIGTERM);
    if (!xsession::waitUntil([&] { return !anyRunning(); }, 3s)) {
        for (const auto& child : started) child.signal(SIGKILL);
        xsession::waitUntil([&] { return !anyRunning(); }, 3s);
    }
}

}  // namespace parlivox::fcitx5::testing
