// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/ModelSet.h"

namespace parlivox::language {

// Reads each language's model on first request and keeps it, handing out pointers the set still
// owns.
ModelSet::ModelSet(std::filesystem::path folder) : folder_(std::move(folder)) {}

const Model* ModelSet::model(Language language) {
    auto& slot = slots_[static_cast<std::size_t>(language)];
    if (!slot.tried) {
        // Marked before the read, so a file that failed is neither read nor reported again; later
        // calls just return null.
        slot.tried = true;
        const auto path = folder_ / (std::string(code(language)) + ".model");
        try {
            slot.model = Model::fromFile(path);
        } catch (const ModelError& error) {
            if (onError) onError(error.what());
        }
    }
    return slot.model.get();
}

std::size_t ModelSet::loadedSize() const {
    std::size_t total = 0;
    for (const auto& s : slots_) total += s.model ? s.model->size() : 0;
    return total;
}

}  // namespace parlivox::language
