#include "app/CanberraSoundService.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <mutex>
#include <system_error>

namespace parlivox::app {

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct CanberraSoundService::Context {
    ca_context* handle = nullptr;
    std::mutex mutex;
    std::vector<Attempt> attempts;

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

std::vector<CanberraSoundService::Attempt> CanberraSoundService::attempts() const {
    std::lock_guard lock(context_->mutex);
    return context_->attempts;
}

bool CanberraSoundService::play(const std::string& name) {
    const auto found = sounds_.find(name);
    std::error_code error;
    if (found == sounds_.end() || !std::filesystem::is_regular_file(found->second, error)) return false;
    queue_->async([context = context_, file = found->second] {
        // Made on first use: connecting to the sound server is for the queue to wait on, not the caller.
        int result = CA_SUCCESS;
        if (!context->handle) {
            result = ca_context_create(&context->handle);
            if (result == CA_SUCCESS)
                ca_context_change_props(context->handle, CA_PROP_APPLICATION_NAME, "Parlivox", CA_PROP_APPLICATION_ID,
                                        "parlivox", CA_PROP_APPLICATION_ICON_NAME, "parlivox", nullptr);
        }
        if (result == CA_SUCCESS)
            result = ca_context_play(context->handle, 0, CA_PROP_MEDIA_FILENAME, file.c_str(),
                                     CA_PROP_EVENT_DESCRIPTION, "Keyboard layout switched", nullptr);
        std::lock_guard lock(context->mutex);
        context->attempts.push_back({file, result});
    });
    return true;
}

}  // namespace parlivox::app
