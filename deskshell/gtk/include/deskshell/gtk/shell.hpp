#pragma once
// The GTK 3 + WebKitGTK 4.1 window shell: an application is assembled with a
// Builder (modules, a command table, a setup hook) and run from a
// ShellContext. The event loop runs on the main thread and ends the process:
// status 0 when the last window is gone or on Quit, 101 on a fatal start-up
// failure with its message on standard error.
#include <glib.h>  // G_LOG_DOMAIN: each program and library logs under its own

#include <deskshell/command_router.hpp>
#include <deskshell/result.hpp>
#include <deskshell/shell_context.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace deskshell::gtk {

class App;

// A script installed at document start in every web view created later.
struct InitScript {
  std::string source;
  bool mainFrameOnly = true;
};

// A built-in module: a page script, page-callable operations named
// "<module>.<operation>", and a step run once while the application builds.
struct Module {
  std::string name;
  InitScript pageScript;
  std::vector<std::pair<std::string, Operation>> operations;
  std::function<Result<void>(App&)> startup;
};

enum class RunEvent { Ready, ExitRequested, Exit };

using SetupHook = std::function<Result<void>(App&)>;
using RunEventHandler = std::function<void(App&, RunEvent)>;

// Given to the setup hook, module start-up steps and run-event handlers;
// valid on the main thread while the event loop runs.
class App {
 public:
  virtual ~App() = default;
  virtual const ShellContext& context() const = 0;

  // Creates a window and its web view from `settings` (labels checked, the
  // shell's scripts, the modules' scripts, then `extraScripts` installed)
  // and starts loading the start page.
  virtual Result<void> create_window(const WindowSettings& settings,
                                     std::vector<InitScript> extraScripts) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual void quit() = 0;
  // Per-module state set by its start-up step (e.g. the link opener's
  // settings); empty JSON when nothing was stored.
  virtual void store_module_state(const std::string& module, nlohmann::json state) = 0;
  virtual const nlohmann::json& module_state(const std::string& module) const = 0;
};

// What WebKitWebDriver and the test tools may ask of the shell. Only builds
// made with DESKSHELL_AUTOMATION act on it; others ignore it entirely.
struct RemoteControlOptions {
  bool enabled = false;             // let WebKitWebDriver drive the one web view
  std::string browserName;          // must equal the session's browserName
  bool reportFirstPaint = false;    // print "first-paint" on standard output once
  bool realCaptureDevices = false;  // keep the real microphones instead of the mock one
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& module(Module m);
  Builder& command_table(CommandTable table);
  Builder& setup(SetupHook hook);
  Builder& on_run_event(RunEventHandler handler);
  // The scheme the application origin uses ("<scheme>://localhost").
  Builder& asset_scheme(std::string scheme);
  Builder& remote_control(RemoteControlOptions options);
  // The user's choice of accelerated compositing ("auto", "on", "off"); by
  // default the shell decides from the machine's GPU.
  Builder& acceleration(std::string forced);

  // Builds the application from the context and runs the event loop on the
  // calling thread, which must be the process's main thread. Never returns.
  [[noreturn]] void run(ShellContext context) &&;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Writes `message` to standard error (to the journal as a structured record
// of `logDomain` when standard error is the journal) and ends the process
// with status 101.
[[noreturn]] void fatal(const std::string& message, const char* logDomain = G_LOG_DOMAIN);

// The link opener module: its page script hands links meant for a new
// window to `opener.open_url`, which launches the URL with the desktop's
// default handler after checking the URL scope.
Result<Module> link_opener_module();

}  // namespace deskshell::gtk
