#pragma once
// Construction properties of a GObject gathered before it is made, so that
// several parts of the code can contribute to one g_object_new call.
#include <glib-object.h>

#include <vector>

namespace deskshell::gtk {

class PropertyList {
 public:
  PropertyList() = default;
  PropertyList(const PropertyList&) = delete;
  PropertyList& operator=(const PropertyList&) = delete;
  ~PropertyList() {
    for (GValue& v : values_) g_value_unset(&v);
  }

  void add_object(const char* name, gpointer object) {
    GValue& v = next(name);
    g_value_init(&v, G_OBJECT_TYPE(object));
    g_value_set_object(&v, object);
  }
  void add_boolean(const char* name, bool value) {
    GValue& v = next(name);
    g_value_init(&v, G_TYPE_BOOLEAN);
    g_value_set_boolean(&v, value);
  }

  // A new instance of `type` (a reference the caller owns).
  gpointer make(GType type) const {
    return g_object_new_with_properties(type, guint(names_.size()),
                                        const_cast<const char**>(names_.data()), values_.data());
  }

 private:
  GValue& next(const char* name) {
    names_.push_back(name);
    values_.emplace_back();  // zeroed, as G_VALUE_INIT
    return values_.back();
  }

  std::vector<const char*> names_;
  std::vector<GValue> values_;
};

}  // namespace deskshell::gtk
