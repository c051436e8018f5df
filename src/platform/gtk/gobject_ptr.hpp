#pragma once
// Owning pointer for GObjects: unrefs on destruction.

#include <glib-object.h>

#include <memory>

namespace dravo::gtk {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};

template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace dravo::gtk
