#pragma once
// The running shell: the App that hooks and modules see, and the one place
// where its owners are made. Each owner has one job and is handed to the
// operations that need it; nothing reaches them through a global.
#include <gtk/gtk.h>

#include <deskshell/acceleration_policy.hpp>
#include <deskshell/command_router.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_scheme.hpp"
#include "automation_hook.hpp"
#include "bridge.hpp"
#include "deskshell/gtk/handles.hpp"
#include "deskshell/gtk/shell.hpp"
#include "event_listeners.hpp"
#include "page_resources.hpp"
#include "tray.hpp"
#include "web_contexts.hpp"
#include "window_registry.hpp"

namespace deskshell::gtk {

struct BuilderParts {
  std::vector<Module> modules;
  CommandTable commandTable;
  SetupHook setup;
  RunEventHandler runEvent;
  std::string assetScheme = "deskshell";
  RemoteControlOptions remoteControl;
  std::string acceleration;  // the user's override; empty: decide from the GPU
};

class Shell final : public App {
 public:
  Shell(BuilderParts parts, ShellContext context, std::string bridgeKey);

  // App
  const ShellContext& context() const override { return context_; }
  Result<void> create_window(const WindowSettings& settings,
                             std::vector<InitScript> extraScripts) override;
  bool has_window(std::string_view label) const override { return windows_.has(label); }
  void quit() override;
  void store_module_state(const std::string& module, nlohmann::json state) override;
  const nlohmann::json& module_state(const std::string& module) const override;

  [[noreturn]] void run();

 private:
  static void on_startup(GApplication*, Shell* self) noexcept;
  static void on_activate(GApplication*, Shell* self) noexcept;
  static void on_shutdown(GApplication*, Shell* self) noexcept;
  struct DestroyWatch {
    Shell* shell;
    std::string label;
  };
  static void on_window_destroy(GtkWidget*, DestroyWatch* watch) noexcept;

  Result<void> build_application();
  void choose_acceleration();
  void register_operations();
  void setup();
  void shut_down();
  void window_destroyed(const std::string& label);
  void set_fatal(std::string message);
  void destroy_windows();
  std::string app_name() const;

  // Made in the constructor, in this order; the later ones hold references
  // to the earlier ones.
  BuilderParts parts_;
  ShellContext context_;
  GObjectRef<GtkApplication> app_;
  WindowRegistry windows_;
  EventListeners listeners_{windows_};
  AssetScheme scheme_;
  std::unique_ptr<RemoteControlHook> remoteControl_;
  AccelerationPolicy acceleration_ = AccelerationPolicy::EngineDefault;
  WebContexts webContexts_;
  CommandRouter router_;
  Bridge bridge_;
  PageResources pageResources_;

  std::map<std::string, nlohmann::json> moduleStates_;
  std::unique_ptr<Tray> appTray_;  // the tray made from the application's settings
  std::optional<std::string> fatal_;
  bool setupDone_ = false;
};

// Operation registration, one function per module (operations_*.cpp); each
// gets only the owners it works on.
void add_window_operations(CommandRouter& router, const WindowRegistry& windows);
void add_app_operations(CommandRouter& router, const ShellContext& context,
                        const WindowRegistry& windows, EventListeners& listeners);
void add_event_operations(CommandRouter& router, const WindowRegistry& windows,
                          EventListeners& listeners);
void add_webview_operations(CommandRouter& router, const WindowRegistry& windows,
                            ResourceTable& resources);
void add_path_operations(CommandRouter& router, const std::string& appIdentifier);
void add_image_operations(CommandRouter& router, ResourceTable& resources,
                          const std::string& appIdentifier);
void add_menu_operations(CommandRouter& router, PageResources& resources,
                         const WindowRegistry& windows, const std::string& appName);
void add_tray_operations(CommandRouter& router, PageResources& resources);

}  // namespace deskshell::gtk
