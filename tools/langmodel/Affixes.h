// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace parlivox::langmodel {

/// Each word form a hunspell dictionary accepts on its own, as it is made: each entry of the .dic file with its
/// suffixes and prefixes of the .aff file applied (UTF-8, the dictionary's own case). Compound
/// words and entries that only occur inside compounds are left out.
void forEachForm(const std::filesystem::path& aff, const std::filesystem::path& dic,
                 const std::function<void(const std::u32string&)>& form);
/// The same forms, all at once.
std::vector<std::u32string> expandDictionary(const std::filesystem::path& aff, const std::filesystem::path& dic);

}  // namespace parlivox::langmodel
