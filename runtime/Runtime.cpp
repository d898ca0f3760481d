// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/Runtime.h"

#include "runtime/RealRuntime.h"

#include <atomic>
#include <mutex>

namespace parlivox::runtime {

namespace {
std::mutex sharedMutex;
std::shared_ptr<Runtime> sharedRuntime;  // owns what `sharedPointer` points to
// Read on every clock query from the keystroke path: no lock there.
std::atomic<Runtime*> sharedPointer{nullptr};
}  // namespace

double secondsBetween(WallTime from, WallTime to) { return std::chrono::duration<double>(to - from).count(); }

Runtime& Runtime::shared() {
    if (Runtime* installed = sharedPointer.load(std::memory_order_acquire)) return *installed;
    std::lock_guard lock(sharedMutex);
    if (!sharedRuntime) {
        sharedRuntime = std::make_shared<RealRuntime>();
        sharedPointer.store(sharedRuntime.get(), std::memory_order_release);
    }
    return *sharedRuntime;
}

void Runtime::installShared(std::shared_ptr<Runtime> runtime) {
    std::lock_guard lock(sharedMutex);
    sharedRuntime = std::move(runtime);
    sharedPointer.store(sharedRuntime.get(), std::memory_order_release);
}

}  // namespace parlivox::runtime
