#pragma once
// Internal state of a running shell. One instance per process, created by
// Builder::run on the main thread and alive until the process exits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deskshell/resource_table.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "deskshell/gtk/handles.hpp"
#include "deskshell/gtk/shell.hpp"

namespace deskshell::gtk {

class Tray;

struct WindowEntry {
  std::string label;
  WindowSettings settings;
  GtkWindow* window = nullptr;       // owned by GTK as a toplevel
  WebKitWebView* webView = nullptr;  // child of window
  std::string startUrl;
  std::multiset<std::string> listeners;  // page event listeners by event name
};

struct BuilderParts {
  std::vector<Module> modules;
  CommandTable commandTable;
  SetupHook setup;
  RunEventHandler runEvent;
  std::string assetScheme = "deskshell";
#ifdef DESKSHELL_AUTOMATION
  AutomationOptions automation;
#endif
};

class Shell final : public App {
 public:
  Shell(BuilderParts parts, ShellContext context);
  ~Shell() override;

  // App
  const ShellContext& context() const override { return context_; }
  Result<void> create_window(const WindowSettings& settings,
                             std::vector<InitScript> extraScripts) override;
  bool has_window(std::string_view label) const override;
  void quit() override;
  void store_module_state(const std::string& module, nlohmann::json state) override;
  const nlohmann::json& module_state(const std::string& module) const override;

  [[noreturn]] void run();

  // Used by the pieces in other files.
  WindowEntry* window_by_label(std::string_view label);
  WindowEntry* window_for_call(const Invocation& call);  // args.label or the caller
  WindowEntry* window_of_view(WebKitWebView* view);
  const std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>>& windows() const {
    return windows_;
  }
  const std::string& asset_scheme() const { return parts_.assetScheme; }
  const std::string& bridge_key() const { return bridgeKey_; }
  const CommandRouter& router() const { return router_; }
  GtkApplication* application() const { return app_; }
  void emit_to_listeners(const std::string& event, const nlohmann::json& payload,
                         const std::string* targetLabel);
  void set_fatal(std::string message);
  // Native objects pages hold by id, keyed by the creating web view's label.
  ResourceTable& resources() { return resources_; }
  // Run once when the application shuts down, before the windows go.
  void add_shutdown_step(std::function<void()> step) { shutdownSteps_.push_back(std::move(step)); }
#ifdef DESKSHELL_AUTOMATION
  const AutomationOptions& automation_options() const {
    return parts_.automation;
  }
#endif

  // Signal entry points (static trampolines live in the .cpp files).
  void on_startup();
  void on_activate();
  void on_shutdown();
  void on_window_destroyed(const std::string& label);
  void on_script_message(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply);

 private:
  Result<void> build_application();
  void register_operations();
  void install_menu();
  WebKitWebContext* web_context_for(const WindowSettings& settings);
  std::vector<InitScript> shell_scripts(const std::string& label) const;

  BuilderParts parts_;
  ShellContext context_;
  CommandRouter router_;
  std::string bridgeKey_;
  GtkApplication* app_ = nullptr;
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows_;
  std::map<std::string, GObjectRef<WebKitWebContext>> webContexts_;
  std::map<std::string, nlohmann::json> moduleStates_;
  std::unique_ptr<Tray> tray_;
  ResourceTable resources_;
  std::vector<std::function<void()>> shutdownSteps_;
  std::optional<std::string> fatal_;
  bool setupDone_ = false;
};

// Operation registration, one function per module (operations_*.cpp).
void add_window_operations(Shell& shell, CommandRouter& router);
void add_app_operations(Shell& shell, CommandRouter& router);
void add_event_operations(Shell& shell, CommandRouter& router);
void add_webview_operations(Shell& shell, CommandRouter& router);
void add_path_operations(Shell& shell, CommandRouter& router);
void add_image_operations(Shell& shell, CommandRouter& router);
void add_menu_operations(Shell& shell, CommandRouter& router);
void add_tray_operations(Shell& shell, CommandRouter& router);

// The shell's page scripts (embedded text) with their per-run values filled in.
std::string bootstrap_script();
std::string bridge_script(const std::string& key);
std::string metadata_script(const std::string& windowLabel, const std::string& webViewLabel);
std::string core_script();
std::string events_script();
std::string print_script();

// Random bytes from the kernel's CSPRNG; fails rather than degrade.
Result<std::string> new_bridge_key();

// Menu (menu.cpp).
void install_default_menu(Shell& shell, const std::string& appName);
void connect_edit_keys(WebKitWebView* view);

#ifdef DESKSHELL_AUTOMATION
// Automation (automation.cpp), compiled only into automation builds.
void enable_automation(Shell& shell, WebKitWebContext* context);
#endif

}  // namespace deskshell::gtk
