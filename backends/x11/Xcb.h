// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

// xcb's XKB header names a struct member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace parlivox::x11 {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

/// A reply or event from xcb, freed with it.
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

template <typename T>
XcbPtr<T> own(T* pointer) {
    return XcbPtr<T>(pointer);
}

}  // namespace parlivox::x11
