#include "backends/sim/SimEventSystem.h"

#include <algorithm>
#include <optional>

namespace parlivox::sim {

class SimEventSystem::Tap final : public platform::EventTap {
public:
    Tap(std::uint64_t mask, platform::TapOptions options, platform::TapCallback callback)
        : mask(mask), options(options), callback(std::move(callback)) {}

    void enable(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }

    bool wants(std::uint32_t type) const { return type < 64 && (mask & platform::eventMaskBit(type)) != 0; }

    const std::uint64_t mask;
    const platform::TapOptions options;
    const platform::TapCallback callback;
    bool enabled = false;
    std::optional<std::uint32_t> pendingNotice;
};

class SimEventSystem::Source final : public platform::RunLoopSource {
public:
    explicit Source(std::shared_ptr<Tap> tap) : tap(std::move(tap)) {}
    // Like a run-loop source, it keeps its tap alive while attached.
    const std::shared_ptr<Tap> tap;
};

namespace {
class SimEventSource final : public platform::EventSource {};
}  // namespace

SimEventSystem::SimEventSystem(runtime::Runtime& runtime) : runtime_(runtime) {}

SimEventSystem::~SimEventSystem() = default;

std::shared_ptr<platform::EventTap> SimEventSystem::createTap(platform::EventTapLocation,
                                                              platform::TapPlacement placement,
                                                              platform::TapOptions options, std::uint64_t eventMask,
                                                              platform::TapCallback callback) {
    if (tapPermission_ && !tapPermission_()) return nullptr;
    if (!callback) return nullptr;
    // A new tap starts disabled and hears nothing until it is enabled and its source attached.
    auto tap = std::make_shared<Tap>(eventMask, options, std::move(callback));
    std::erase_if(taps_, [](const auto& weak) { return weak.expired(); });
    if (placement == platform::TapPlacement::headInsert) {
        taps_.insert(taps_.begin(), tap);
    } else {
        taps_.push_back(tap);
    }
    return tap;
}

std::shared_ptr<platform::RunLoopSource> SimEventSystem::createRunLoopSource(
    const std::shared_ptr<platform::EventTap>& tap) {
    auto ours = std::dynamic_pointer_cast<Tap>(tap);
    if (!ours || failsSourceCreation_) return nullptr;
    return std::make_shared<Source>(std::move(ours));
}

void SimEventSystem::addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    auto ours = std::dynamic_pointer_cast<Source>(source);
    if (!ours || std::find(mainLoop_.begin(), mainLoop_.end(), ours) != mainLoop_.end()) return;
    mainLoop_.push_back(std::move(ours));
}

void SimEventSystem::removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    std::erase_if(mainLoop_, [&](const auto& attached) { return attached == source; });
}

std::shared_ptr<platform::EventSource> SimEventSystem::createSource() {
    if (failsEventSourceCreation_) return nullptr;
    return std::make_shared<SimEventSource>();
}

std::unique_ptr<platform::Event> SimEventSystem::createKeyboardEvent(const platform::EventSource*,
                                                                     std::uint16_t keyCode, bool keyDown) {
    if (failsKeyboardEventCreation_) return nullptr;
    return std::make_unique<platform::Event>(keyDown ? platform::keyDown : platform::keyUp, keyCode);
}

void SimEventSystem::post(platform::EventTapLocation location, const platform::Event& event) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back({event, location, runtime_.now()});
    }
    schedule(event);
}

void SimEventSystem::inject(const platform::Event& event) { schedule(event); }

void SimEventSystem::schedule(platform::Event event) {
    std::weak_ptr<bool> alive = alive_;
    runtime_.async([this, alive, event = std::move(event)]() mutable {
        if (alive.lock()) deliver(std::move(event));
    });
}

void SimEventSystem::deliver(platform::Event event) {
    const std::uint32_t type = event.type();
    // A tap created by a callback hears only the next event.
    std::vector<std::shared_ptr<Tap>> order;
    for (const auto& weak : taps_) {
        if (auto tap = weak.lock()) order.push_back(std::move(tap));
    }
    for (const auto& tap : order) {
        if (!isOnMainLoop(tap)) continue;
        if (auto notice = tap->pendingNotice) {
            tap->pendingNotice.reset();
            platform::Event noticeEvent(*notice, 0);
            tap->callback(*notice, noticeEvent);
        }
        if (!tap->enabled || !tap->wants(type)) continue;
        if (tap->options == platform::TapOptions::listenOnly) {
            platform::Event copy = event;
            tap->callback(type, copy);
            continue;
        }
        platform::Event& returned = tap->callback(type, event);
        if (&returned != &event) event = returned;
    }
    delivered_.push_back({event, runtime_.now()});
    if (sink_) sink_(event);
}

void SimEventSystem::disableTaps(std::uint32_t notice) {
    for (const auto& weak : taps_) {
        if (auto tap = weak.lock(); tap && tap->enabled) {
            tap->enabled = false;
            tap->pendingNotice = notice;
        }
    }
}

std::vector<std::shared_ptr<platform::EventTap>> SimEventSystem::taps() const {
    std::vector<std::shared_ptr<platform::EventTap>> live;
    for (const auto& weak : taps_) {
        if (auto tap = weak.lock()) live.push_back(std::move(tap));
    }
    return live;
}

bool SimEventSystem::isOnMainLoop(const std::shared_ptr<platform::EventTap>& tap) const {
    return std::any_of(mainLoop_.begin(), mainLoop_.end(), [&](const auto& source) { return source->tap == tap; });
}

const platform::TapCallback* SimEventSystem::callbackOf(const std::shared_ptr<platform::EventTap>& tap) const {
    auto ours = std::dynamic_pointer_cast<Tap>(tap);
    return ours ? &ours->callback : nullptr;
}

std::vector<SimEventSystem::PostedEvent> SimEventSystem::postedEvents() const {
    std::lock_guard lock(postedMutex_);
    return posted_;
}

void SimEventSystem::clearLogs() {
    {
        std::lock_guard lock(postedMutex_);
        posted_.clear();
    }
    delivered_.clear();
}

}  // namespace parlivox::sim
