// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TapRegistry.h"

#include <algorithm>

namespace parlivox::platform {

class TapRegistry::Source final : public RunLoopSource {
public:
    explicit Source(std::shared_ptr<Tap> tap) : tap(std::move(tap)) {}
    // Like a run-loop source, it keeps its tap alive while attached.
    const std::shared_ptr<Tap> tap;
};

std::shared_ptr<EventTap> TapRegistry::createTap(TapPlacement placement, TapOptions options, std::uint64_t eventMask,
                                                 TapCallback callback) {
    if (!callback) return nullptr;
    auto tap = std::make_shared<Tap>(eventMask, options, std::move(callback));
    std::erase_if(taps_, [](const auto& weak) { return weak.expired(); });
    if (placement == TapPlacement::headInsert) {
        taps_.insert(taps_.begin(), tap);
    } else {
        taps_.push_back(tap);
    }
    return tap;
}

std::shared_ptr<RunLoopSource> TapRegistry::createRunLoopSource(const std::shared_ptr<EventTap>& tap) const {
    auto ours = std::dynamic_pointer_cast<Tap>(tap);
    if (!ours) return nullptr;
    return std::make_shared<Source>(std::move(ours));
}

void TapRegistry::addToMainLoop(const std::shared_ptr<RunLoopSource>& source) {
    auto ours = std::dynamic_pointer_cast<Source>(source);
    if (!ours || std::find(mainLoop_.begin(), mainLoop_.end(), ours) != mainLoop_.end()) return;
    mainLoop_.push_back(std::move(ours));
}

void TapRegistry::removeFromMainLoop(const std::shared_ptr<RunLoopSource>& source) {
    std::erase_if(mainLoop_, [&](const auto& attached) { return attached == source; });
}

std::vector<std::shared_ptr<TapRegistry::Tap>> TapRegistry::taps() const {
    std::vector<std::shared_ptr<Tap>> live;
    for (const auto& weak : taps_) {
        if (auto tap = weak.lock()) live.push_back(std::move(tap));
    }
    return live;
}

std::vector<std::shared_ptr<TapRegistry::Tap>> TapRegistry::attachedTaps() const {
    auto live = taps();
    std::erase_if(live, [this](const auto& tap) { return !isOnMainLoop(tap); });
    return live;
}

bool TapRegistry::isOnMainLoop(const std::shared_ptr<EventTap>& tap) const {
    return std::any_of(mainLoop_.begin(), mainLoop_.end(), [&](const auto& source) { return source->tap == tap; });
}

const TapCallback* TapRegistry::callbackOf(const std::shared_ptr<EventTap>& tap) {
    auto ours = std::dynamic_pointer_cast<Tap>(tap);
    return ours ? &ours->callback : nullptr;
}

}  // namespace parlivox::platform
