// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"
#include "runtime/Runtime.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace parlivox::canberra {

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

    /// A sound handed to libcanberra: its file and libcanberra's answer (0 once it plays).
    struct Attempt {
        std::filesystem::path file;
        int result = 0;
        bool operator==(const Attempt&) const = default;
    };
    /// The sounds handed to libcanberra so far, played or not, oldest first (for tests).
    std::vector<Attempt> attempts() const;

private:
    struct Context;

    std::map<std::string, std::filesystem::path> sounds_;
    std::shared_ptr<runtime::SerialQueue> queue_;
    std::shared_ptr<Context> context_;  // the queue's tasks share it, so it outlives a late one
};

}  // namespace parlivox::canberra
