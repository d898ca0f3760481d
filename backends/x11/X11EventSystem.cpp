#include "backends/x11/X11EventSystem.h"

#include <algorithm>

namespace parlivox::x11 {

class X11EventSystem::Tap final : public platform::EventTap {
public:
    Tap(std::uint64_t mask, platform::TapCallback callback) : mask(mask), callback(std::move(callback)) {}

    void enable(bool on) override { enabled = on; }
    bool isEnabled() const override { return enabled; }
    bool wants(std::uint32_t type) const { return type < 64 && (mask & platform::eventMaskBit(type)) != 0; }

    const std::uint64_t mask;
    const platform::TapCallback callback;
    bool enabled = false;
};

class X11EventSystem::Source final : public platform::RunLoopSource {
public:
    explicit Source(std::shared_ptr<Tap> tap) : tap(std::move(tap)) {}
    const std::shared_ptr<Tap> tap;
};

namespace {
class X11EventSource final : public platform::EventSource {};
}  // namespace

X11EventSystem::X11EventSystem(std::shared_ptr<X11KeyTyper> typer) : typer_(std::move(typer)) {}

X11EventSystem::~X11EventSystem() = default;

std::shared_ptr<platform::EventTap> X11EventSystem::createTap(platform::EventTapLocation,
                                                              platform::TapPlacement placement, platform::TapOptions,
                                                              std::uint64_t eventMask, platform::TapCallback callback) {
    if (!callback) return nullptr;
    auto tap = std::make_shared<Tap>(eventMask, std::move(callback));
    std::erase_if(taps_, [](const auto& weak) { return weak.expired(); });
    if (placement == platform::TapPlacement::headInsert) {
        taps_.insert(taps_.begin(), tap);
    } else {
        taps_.push_back(tap);
    }
    return tap;
}

std::shared_ptr<platform::RunLoopSource> X11EventSystem::createRunLoopSource(
    const std::shared_ptr<platform::EventTap>& tap) {
    auto ours = std::dynamic_pointer_cast<Tap>(tap);
    return ours ? std::make_shared<Source>(std::move(ours)) : nullptr;
}

void X11EventSystem::addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    auto ours = std::dynamic_pointer_cast<Source>(source);
    if (!ours || std::find(mainLoop_.begin(), mainLoop_.end(), ours) != mainLoop_.end()) return;
    mainLoop_.push_back(std::move(ours));
}

void X11EventSystem::removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    std::erase_if(mainLoop_, [&](const auto& attached) { return attached == source; });
}

std::shared_ptr<platform::EventSource> X11EventSystem::createSource() { return std::make_shared<X11EventSource>(); }

std::unique_ptr<platform::Event> X11EventSystem::createKeyboardEvent(const platform::EventSource*,
                                                                     std::uint16_t keyCode, bool keyDown) {
    return std::make_unique<platform::Event>(keyDown ? platform::keyDown : platform::keyUp, keyCode);
}

void X11EventSystem::post(platform::EventTapLocation, const platform::Event& event) {
    if (typer_) typer_->post(event);
}

void X11EventSystem::deliver(platform::Event event) {
    const std::uint32_t type = event.type();
    // Snapshots: a callback may add or remove taps.
    const auto taps = taps_;
    const auto attached = mainLoop_;
    for (const auto& weak : taps) {
        const auto tap = weak.lock();
        if (!tap || !tap->enabled || !tap->wants(type)) continue;
        if (std::none_of(attached.begin(), attached.end(), [&](const auto& source) { return source->tap == tap; }))
            continue;
        // Each tap hears the event as it was: an observer cannot change what the user typed.
        platform::Event copy = event;
        tap->callback(type, copy);
    }
}

const platform::TapCallback* X11EventSystem::callbackOf(const std::shared_ptr<platform::EventTap>& tap) const {
    auto ours = std::dynamic_pointer_cast<Tap>(tap);
    return ours ? &ours->callback : nullptr;
}

}  // namespace parlivox::x11
