#include "runtime/Runtime.h"

#include "runtime/RealRuntime.h"

#include <mutex>

namespace parlivox::runtime {

namespace {
std::mutex sharedMutex;
std::shared_ptr<Runtime> sharedRuntime;
}  // namespace

double secondsBetween(WallTime from, WallTime to) {
    return std::chrono::duration<double>(to - from).count();
}

Runtime& Runtime::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedRuntime) sharedRuntime = std::make_shared<RealRuntime>();
    return *sharedRuntime;
}

void Runtime::installShared(std::shared_ptr<Runtime> runtime) {
    std::lock_guard lock(sharedMutex);
    sharedRuntime = std::move(runtime);
}

}  // namespace parlivox::runtime
