// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace parlivox::language {

/// What a typed text is when it is not prose: the kinds the automatic mode never converts.
enum class Shape { prose, number, url, email, path, option, identifier };

/// The shape of a whitespace-free text as typed. A dot, comma or bracket between letters is left to
/// the caller: on the other layout they are letters.
Shape shapeOf(std::u32string_view text);

}  // namespace parlivox::language
