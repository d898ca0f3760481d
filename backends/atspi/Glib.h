// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace parlivox::atspi {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

/// A reference to a GObject (an accessible, an interface), released with it.
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
template <typename T>
using GlibPtr = std::unique_ptr<T, Free>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

/// Takes a reference of its own.
template <typename T>
ObjectPtr<T> retained(T* object) {
    return ObjectPtr<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

/// A string libatspi handed over, as UTF-8; none when there was none.
inline std::unique_ptr<std::string> takeString(gchar* text) {
    GlibPtr<gchar> owned(text);
    return owned ? std::make_unique<std::string>(owned.get()) : nullptr;
}

}  // namespace parlivox::atspi
