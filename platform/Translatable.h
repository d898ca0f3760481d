// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

/// Marks an English text the user reads for translation, in a context. The text is left as it is;
/// the program's Qt side looks it up in the user's language, and Qt Linguist's lupdate collects it
/// as it collects QT_TRANSLATE_NOOP.
#define PARLIVOX_TRANSLATABLE(context, text) text

namespace parlivox::platform {

/// A marked text in the user's language, or the text itself when there is no translation.
using Translate = std::function<std::string(const char* context, const char* text)>;

/// The English texts as they are.
inline std::string untranslated(const char*, const char* text) { return text; }

}  // namespace parlivox::platform
