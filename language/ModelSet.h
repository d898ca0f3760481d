// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "language/Language.h"
#include "language/Model.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace parlivox::language {

/// The models of a folder ("en.model", "ru.model" ...), each read when it is first asked for.
/// One thread at a time.
class ModelSet {
public:
    explicit ModelSet(std::filesystem::path folder);

    /// The language's model; null when its file is missing or broken (`onError` is told once).
    const Model* model(Language language);
    /// Called with a sentence when a model cannot be read.
    std::function<void(const std::string&)> onError;
    /// Bytes of the models read so far.
    std::size_t loadedSize() const;

private:
    struct Slot {
        bool tried = false;
        std::shared_ptr<const Model> model;
    };
    std::filesystem::path folder_;
    std::array<Slot, 4> slots_;
};

}  // namespace parlivox::language
