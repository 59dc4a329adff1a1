#pragma once
// Web contexts, one per distinct data directory and proxy (one shared
// ephemeral context for private browsing), each answering the asset scheme.
#include <webkit2/webkit2.h>

#include <deskshell/shell_config.hpp>
#include <map>
#include <string>

#include "asset_scheme.hpp"
#include "automation_hook.hpp"
#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {

class WebContexts {
 public:
  // `appIdentifier` names the per-user data and cache directories.
  WebContexts(std::string appIdentifier, AssetScheme& scheme, RemoteControlHook& remoteControl)
      : appIdentifier_(std::move(appIdentifier)), scheme_(scheme), remoteControl_(remoteControl) {}

  WebKitWebContext* for_settings(const WindowSettings& settings);

 private:
  GObjectRef<WebKitWebsiteDataManager> data_manager(const WindowSettings& settings) const;

  std::string appIdentifier_;
  AssetScheme& scheme_;
  RemoteControlHook& remoteControl_;
  std::map<std::string, GObjectRef<WebKitWebContext>> contexts_;
};

}  // namespace deskshell::gtk
