// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/Language.h"

namespace parlivox::language {

// Gives each language its two-letter code, finds the language of such a code, and picks the
// Cyrillic language of a keyboard layout name. The reverse lookup tries the four languages through
// the forward switch, so the codes are spelt in one place.
std::string_view code(Language language) {
    switch (language) {
        case Language::english:
            return "en";
        case Language::russian:
            return "ru";
        case Language::ukrainian:
            return "uk";
        case Language::belarusian:
            return "be";
    }
    return "en";
}

std::optional<Language> languageOfCode(std::string_view code) {
    for (auto l : {Language::english, Language::russian, Language::ukrainian, Language::belarusian}) {
        if (language::code(l) == code) return l;
    }
    return std::nullopt;
}

std::optional<Language> cyrillicLanguageOfLayout(std::string_view layout) {
    // Without a "(" find gives npos and substr keeps the whole name; "ru(phonetic)" is cut to
    // "ru".
    const auto name = layout.substr(0, layout.find('('));
    if (name == "ru") return Language::russian;
    if (name == "ua") return Language::ukrainian;
    if (name == "by") return Language::belarusian;
    return std::nullopt;
}

}  // namespace parlivox::language
