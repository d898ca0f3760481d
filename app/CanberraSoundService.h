#pragma once

#include "platform/Defaults.h"
#include "runtime/Runtime.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace parlivox::app {

/// Named sounds of our own, played from their files through libcanberra (PulseAudio, PipeWire or
/// ALSA, whichever the desktop has). Playing is handed to a queue of its own, so the caller never
/// waits for a sound server; without a sound device the sound is silence, and nothing is reported.
class CanberraSoundService final : public platform::SoundService {
public:
    static constexpr const char* queueLabel = "com.parlivox.sound";

    /// The sounds by name and file.
    CanberraSoundService(std::map<std::string, std::filesystem::path> sounds,
                         runtime::Runtime& runtime = runtime::Runtime::shared());
    ~CanberraSoundService() override;
    CanberraSoundService(const CanberraSoundService&) = delete;
    CanberraSoundService& operator=(const CanberraSoundService&) = delete;

    /// False when the name is unknown or its file is missing; otherwise the sound starts soon.
    bool play(const std::string& name) override;

    /// Sounds handed to libcanberra so far, played or not.
    std::size_t attempts() const;

private:
    struct Context;

    std::map<std::string, std::filesystem::path> sounds_;
    std::shared_ptr<runtime::SerialQueue> queue_;
    std::shared_ptr<Context> context_;  // the queue's tasks share it, so it outlives a late one
};

}  // namespace parlivox::app
