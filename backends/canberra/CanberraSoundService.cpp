// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/canberra/CanberraSoundService.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string>
#include <system_error>

namespace parlivox::canberra {

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

/// The output drivers libcanberra has loaded (libcanberra-alsa.so and the like), for good: it
/// unloads them in ca_context_destroy while a driver's last playing thread may still be returning
/// into one.
void keepDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const std::string name = path.substr(path.rfind('/') + 1);
            if (name.starts_with("libcanberra-") && name.ends_with(".so"))
                static_cast<std::vector<std::string>*>(found)->push_back(path);
            return 0;
        },
        &drivers);
    for (const auto& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

struct CanberraSoundService::Context {
    ca_context* handle = nullptr;
    std::mutex mutex;
    std::vector<Attempt> attempts;

    ~Context() {
        if (!handle) return;
        keepDriversLoaded();
        ca_context_destroy(handle);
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

}  // namespace parlivox::canberra
