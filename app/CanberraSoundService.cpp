#include "app/CanberraSoundService.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <system_error>

namespace parlivox::app {

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct CanberraSoundService::Context {
    ca_context* handle = nullptr;
    std::atomic<std::size_t> attempts{0};

    ~Context() {
        if (handle) ca_context_destroy(handle);
    }
};

CanberraSoundService::CanberraSoundService(std::map<std::string, std::filesystem::path> sounds,
                                           runtime::Runtime& runtime)
    : sounds_(std::move(sounds)), queue_(runtime.serialQueue(queueLabel)), context_(std::make_shared<Context>()) {
    // ALSA tells standard error at length that a machine has no sound card; silence is the answer here.
    snd_lib_error_set_handler(quiet);
}

CanberraSoundService::~CanberraSoundService() = default;

std::size_t CanberraSoundService::attempts() const { return context_->attempts; }

bool CanberraSoundService::play(const std::string& name) {
    const auto found = sounds_.find(name);
    std::error_code error;
    if (found == sounds_.end() || !std::filesystem::is_regular_file(found->second, error)) return false;
    queue_->async([context = context_, file = found->second.string()] {
        // Made on first use: connecting to the sound server is for the queue to wait on, not the caller.
        if (!context->handle) {
            if (ca_context_create(&context->handle) != CA_SUCCESS) return;
            ca_context_change_props(context->handle, CA_PROP_APPLICATION_NAME, "Parlivox", CA_PROP_APPLICATION_ID,
                                    "parlivox", CA_PROP_APPLICATION_ICON_NAME, "parlivox", nullptr);
        }
        ++context->attempts;
        ca_context_play(context->handle, 0, CA_PROP_MEDIA_FILENAME, file.c_str(), CA_PROP_EVENT_DESCRIPTION,
                        "Keyboard layout switched", nullptr);
    });
    return true;
}

}  // namespace parlivox::app
