#pragma once
// Small owners for GLib and GObject handles, so every reference taken is
// dropped exactly once on every path.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <tuple>
#include <type_traits>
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
inline void free_bytes(GBytes* b) {
  g_bytes_unref(b);
}

using GCharPtr = GOwned<gchar, free_chars>;
using GErrorPtr = GOwned<GError, free_error>;
using GBytesPtr = GOwned<GBytes, free_bytes>;

namespace detail {
// The user-data parameter of a C signal callback: its last parameter. Only
// noexcept function pointers qualify, so no C++ exception can cross into GLib.
template <class F>
struct SignalCallback;
template <class R, class... A>
struct SignalCallback<R (*)(A...) noexcept> {
  static_assert(sizeof...(A) >= 1, "a signal callback takes at least its user data");
  using Data = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
};
}  // namespace detail

// g_signal_connect with the callback's user-data type checked against `data`
// at compile time (a bare G_CALLBACK cast checks nothing).
template <class F, class D>
gulong connect_signal(gpointer instance, const char* signal, F callback, D* data,
                      GConnectFlags flags = GConnectFlags(0)) noexcept {
  using Expected = typename detail::SignalCallback<F>::Data;
  static_assert(std::is_same_v<Expected, D*> || std::is_same_v<Expected, gpointer>,
                "the callback's last parameter must be the user data's type");
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback),
                               const_cast<std::remove_const_t<D>*>(data), nullptr, flags);
}

// The same for a callback that needs no user data.
template <class F>
gulong connect_signal(gpointer instance, const char* signal, F callback,
                      GConnectFlags flags = GConnectFlags(0)) noexcept {
  static_assert(std::is_same_v<typename detail::SignalCallback<F>::Data, gpointer>,
                "a callback without user data takes a gpointer last");
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(callback), nullptr,
                               nullptr, flags);
}

// The same, with a GObject as user data: the handler is disconnected when
// that object goes, so the callback never sees it dangling.
template <class F, class O>
gulong connect_signal_while_alive(gpointer instance, const char* signal, F callback,
                                  O* object) noexcept {
  static_assert(std::is_same_v<typename detail::SignalCallback<F>::Data, O*>,
                "the callback's last parameter must be the object's type");
  return g_signal_connect_object(instance, signal, reinterpret_cast<GCallback>(callback), object,
                                 GConnectFlags(0));
}

// The same, with user data the connection owns: it is deleted when the
// handler is disconnected or its instance finalised.
template <class F, class D>
gulong connect_signal(gpointer instance, const char* signal, F callback, std::unique_ptr<D> data,
                      GConnectFlags flags = GConnectFlags(0)) noexcept {
  static_assert(std::is_same_v<typename detail::SignalCallback<F>::Data, D*>,
                "the callback's last parameter must be the user data's type");
  return g_signal_connect_data(
      instance, signal, reinterpret_cast<GCallback>(callback), data.release(),
      [](gpointer p, GClosure*) noexcept { delete static_cast<D*>(p); }, flags);
}

}  // namespace deskshell::gtk
