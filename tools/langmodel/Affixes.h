#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace parlivox::langmodel {

/// Every word form a hunspell dictionary accepts on its own: each entry of the .dic file with its
/// suffixes and prefixes of the .aff file applied (UTF-8, the dictionary's own case). Compound
/// words and entries that only occur inside compounds are left out.
std::vector<std::u32string> expandDictionary(const std::filesystem::path& aff, const std::filesystem::path& dic);

}  // namespace parlivox::langmodel
