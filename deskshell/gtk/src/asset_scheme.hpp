#pragma once
// The application's asset scheme ("<scheme>://localhost"): every request
// on it is answered from the compiled-in asset bundle by the core's
// answer_asset_request; nothing is read from disk.
#include <webkit2/webkit2.h>

#include <deskshell/asset_bundle.hpp>
#include <string>

#include "window_registry.hpp"

namespace deskshell::gtk {

class AssetScheme {
 public:
  // `bundle` may be null: every path is then answered with its 500.
  AssetScheme(std::string scheme, const AssetBundle* bundle, const WindowRegistry& windows)
      : scheme_(std::move(scheme)), bundle_(bundle), windows_(windows) {}
  AssetScheme(const AssetScheme&) = delete;
  AssetScheme& operator=(const AssetScheme&) = delete;

  const std::string& name() const { return scheme_; }
  std::string origin() const { return scheme_ + "://localhost"; }
  // Answers the scheme in `context` (which must not outlive this object) and
  // marks it secure and CORS-enabled there.
  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self) noexcept;

  std::string scheme_;
  const AssetBundle* bundle_;
  const WindowRegistry& windows_;
};

}  // namespace deskshell::gtk
