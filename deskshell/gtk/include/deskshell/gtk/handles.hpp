#pragma once
// Small owners for GLib and GObject handles, so every reference taken is
// dropped exactly once on every path.
#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace deskshell::gtk {

// Owns one reference of a GObject-derived instance.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller owns (a "transfer full" return).
  static GObjectRef adopt(T* p) noexcept { return GObjectRef(p); }
  // Adds a reference of its own (a "transfer none" return).
  static GObjectRef retain(T* p) noexcept {
    if (p) g_object_ref(p);
    return GObjectRef(p);
  }
  GObjectRef(const GObjectRef& o) noexcept : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectRef(GObjectRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectRef& operator=(GObjectRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectRef() {
    if (p_) g_object_unref(p_);
  }
  T* get() const noexcept { return p_; }
  T* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  explicit GObjectRef(T* p) noexcept : p_(p) {}
  T* p_ = nullptr;
};

// Owns a plain GLib allocation or boxed value released by `Free`.
template <class T, void (*Free)(T*)>
class GOwned {
 public:
  GOwned() = default;
  explicit GOwned(T* p) noexcept : p_(p) {}
  GOwned(const GOwned&) = delete;
  GOwned& operator=(const GOwned&) = delete;
  GOwned(GOwned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GOwned& operator=(GOwned&& o) noexcept {
    reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ~GOwned() { reset(); }
  void reset(T* p = nullptr) noexcept {
    if (p_) Free(p_);
    p_ = p;
  }
  T* get() const noexcept { return p_; }
  T* release() noexcept { return std::exchange(p_, nullptr); }
  T** out() noexcept {
    reset();
    return &p_;
  }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

inline void free_chars(gchar* p) {
  g_free(p);
}
inline void free_error(GError* e) {
  g_error_free(e);
}
inline void free_variant(GVariant* v) {
  g_variant_unref(v);
}
inline void free_bytes(GBytes* b) {
  g_bytes_unref(b);
}

using GCharPtr = GOwned<gchar, free_chars>;
using GErrorPtr = GOwned<GError, free_error>;
using GVariantPtr = GOwned<GVariant, free_variant>;
using GBytesPtr = GOwned<GBytes, free_bytes>;

// A signal handler that disconnects itself when its owner goes away.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) noexcept : instance_(instance), id_(id) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& o) noexcept { *this = std::move(o); }
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      disconnect();
      if (o.instance_) {
        g_object_remove_weak_pointer(G_OBJECT(o.instance_), &o.instance_);
        instance_ = std::exchange(o.instance_, nullptr);
        id_ = std::exchange(o.id_, 0);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }
  void disconnect() noexcept {
    if (instance_) {
      g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      instance_ = nullptr;
    }
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace deskshell::gtk
