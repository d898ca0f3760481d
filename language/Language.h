// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace parlivox::language {

/// The languages the judgement knows: English on the Latin side, one of three on the Cyrillic.
enum class Language { english, russian, ukrainian, belarusian };

/// "en", "ru", "uk", "be": the model file's name.
std::string_view code(Language language);
std::optional<Language> languageOfCode(std::string_view code);
/// The Cyrillic language of an XKB layout name ("ru", "ua", "by", with or without a variant);
/// none for other layouts.
std::optional<Language> cyrillicLanguageOfLayout(std::string_view layout);

}  // namespace parlivox::language
