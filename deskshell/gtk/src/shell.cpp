// Builder, application lifecycle, window creation and the fatal path.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deskshell/window_label.hpp>
#include <optional>
#include <string_view>

#include "default_menu.hpp"
#include "gpu_probe.hpp"
#include "page_lifecycle.hpp"
#include "page_scripts.hpp"
#include "quit_signals.hpp"
#include "shell_impl.hpp"
#include "web_view.hpp"
#include "window_features.hpp"

namespace deskshell::gtk {

// Prefers a structured journal record when standard error is the journal stream, and falls back to
// writing the bare message plus a newline to standard error; with no domain given, the record
// names "deskshell". Either way the process exits with status 101, so this function never returns.
void fatal(const std::string& message, const char* logDomain) {
  // Under systemd the journal gets a structured record naming the program's
  // log domain; everywhere else standard error gets the bare text.
  const GLogField fields[] = {
      {"MESSAGE", message.c_str(), -1},
      {"PRIORITY", "2", -1},  // critical
      {"GLIB_DOMAIN", logDomain ? logDomain : "deskshell", -1},
  };
  // The journal write is tried only when standard error is connected to the journal; if that write
  // is not reported as handled, the message still reaches standard error below.
  if (!g_log_writer_is_journald(fileno(stderr)) ||
      g_log_writer_journald(G_LOG_LEVEL_CRITICAL, fields, G_N_ELEMENTS(fields), nullptr) !=
          G_LOG_WRITER_HANDLED) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  // std::exit runs atexit handlers and static destructors but no destructors of objects on the
  // stack.
  std::exit(101);
}

// Parts adds nothing to BuilderParts; run() moves it out as a plain BuilderParts into the Shell.
struct Builder::Parts : BuilderParts {};

// A new builder starts from BuilderParts' defaults: asset scheme "deskshell", no acceleration
// override, no modules.
Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

// Modules accumulate in call order, and that order is kept later: module start-up steps run and
// module operations register in this sequence.
Builder& Builder::module(Module m) {
  parts_->modules.push_back(std::move(m));
  return *this;
}
// This setter and the ones after it replace any earlier value, so the last call wins.
Builder& Builder::command_table(CommandTable table) {
  parts_->commandTable = std::move(table);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}
Builder& Builder::on_run_event(RunEventHandler handler) {
  parts_->runEvent = std::move(handler);
  return *this;
}
Builder& Builder::asset_scheme(std::string scheme) {
  parts_->assetScheme = std::move(scheme);
  return *this;
}
Builder& Builder::remote_control(RemoteControlOptions options) {
  parts_->remoteControl = std::move(options);
  return *this;
}

Builder& Builder::acceleration(std::string forced) {
  parts_->acceleration = std::move(forced);
  return *this;
}

// Callable only on an rvalue builder. gettid equals getpid only on the process's initial thread,
// so any other thread is rejected. The Shell is allocated and never deleted, because Shell::run
// ends the process with std::exit.
void Builder::run(ShellContext context) && {
  if (syscall(SYS_gettid) != getpid())
    fatal("error while running the application: the event loop must run on the main thread");
  auto key = new_bridge_key();
  if (!key) fatal("error while running the application: " + key.error().message);
  // The shell lives until the process exits; run() never returns.
  auto* shell = new Shell(std::move(static_cast<BuilderParts&>(*parts_)), std::move(context),
                          std::move(key).value());
  shell->run();
}

namespace {

// The configured identifier is used only when Linux app ids are enabled and GLib accepts it. With
// an id the application is unique, so a second launch activates the running instance. Without one,
// NON_UNIQUE lets every launch run on its own.
GtkApplication* new_application(const ShellConfig& config) {
  const char* id = nullptr;
  if (config.linuxAppId && g_application_id_is_valid(config.appIdentifier.c_str()))
    id = config.appIdentifier.c_str();
  return gtk_application_new(id, id ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
}

// With a tray configured but no id given, "main" is reserved, matching the default Tray::create
// uses; with no tray configured, the empty string is passed.
std::string reserved_tray_id(const ShellConfig& config) {
  return config.trayEntry ? config.trayEntry->trayId.value_or("main") : std::string();
}

}  // namespace

// The initialiser order relies on the member order: app_ reads context_.config, scheme_ and
// remoteControl_ take windows_, and webContexts_ dereferences remoteControl_, so each of these
// must already be built.
Shell::Shell(BuilderParts parts, ShellContext context, std::string bridgeKey)
    : parts_(std::move(parts)),
      context_(std::move(context)),
      app_(GObjectRef<GtkApplication>::adopt(new_application(context_.config))),
      scheme_(parts_.assetScheme, context_.assets, windows_),
      remoteControl_(make_remote_control_hook(parts_.remoteControl, windows_,
                                              context_.identity.semanticVersion)),
      webContexts_(context_.config.appIdentifier, scheme_, *remoteControl_),
      router_(context_.grants, parts_.assetScheme),
      bridge_(router_, std::move(bridgeKey), windows_),
      pageResources_(app_.get(), listeners_, windows_, reserved_tray_id(context_.config)) {}

// The signal handlers are connected before the loop starts, so startup and activate are caught.
// QuitOnSignals lives exactly as long as g_application_run; a recorded fatal message then exits
// with 101, otherwise stdout is flushed and the loop's status is returned to the system.
void Shell::run() {
  connect_signal(app_.get(), "startup", on_startup, this);
  connect_signal(app_.get(), "activate", on_activate, this);
  connect_signal(app_.get(), "shutdown", on_shutdown, this);
  // The shell reads no command line of its own; argv stays with main().
  const QuitOnSignals quitOnSignals(G_APPLICATION(app_.get()));
  const int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  if (fatal_) fatal(*fatal_);
  std::fflush(stdout);
  std::exit(status);
}

// Each destroy fires the "destroy" handler connected in create_window, which takes the window out
// of the registry and drops its page resources.
void Shell::destroy_windows() {
  for (GtkWindow* w : windows_.toplevels()) gtk_widget_destroy(GTK_WIDGET(w));
}

// Only the first message is kept. Because fatal_ is set before the windows go, window_destroyed
// neither sends ExitRequested nor quits a second time, and run() reports the kept message once the
// loop ends.
void Shell::set_fatal(std::string message) {
  if (!fatal_) fatal_ = std::move(message);
  // No window stays on screen after a fatal start-up failure.
  destroy_windows();
  g_application_quit(G_APPLICATION(app_.get()));
}

// Uses the identity's name, then the config's display name, then the empty string.
std::string Shell::app_name() const {
  return context_.identity.appName.empty() ? context_.config.displayName.value_or("")
                                           : context_.identity.appName;
}

// A failure here also makes a later activate do nothing, because setup() checks fatal_.
void Shell::on_startup(GApplication*, Shell* self) noexcept {
  auto built = self->build_application();
  if (!built) self->set_fatal("error while running the application: " + built.error().message);
}

// A non-empty override is passed as the forced choice; otherwise the policy is decided from the
// GPU probe. The reason is logged either way.
void Shell::choose_acceleration() {
  std::optional<std::string_view> forced;
  if (!parts_.acceleration.empty()) forced = parts_.acceleration;
  const AccelerationChoice choice = choose_acceleration_policy(forced, probe_gpu());
  acceleration_ = choice.policy;
  g_message("accelerated compositing %s: %s",
            choice.policy == AccelerationPolicy::Never ? "off" : "left to the engine",
            choice.reason.c_str());
}

// The acceleration policy is chosen before any window can be made, because create_window reads
// acceleration_. Operations are registered before the tray and the module steps. A tray failure
// returns before any module starts, and the first failing module stops the rest.
Result<void> Shell::build_application() {
  choose_acceleration();
  const std::string appName = app_name();
  g_set_application_name(appName.c_str());
  install_default_menu(app_.get(), windows_, appName,
                       context_.identity.semanticVersion.to_string());
  register_operations();
  if (context_.config.trayEntry) {
    auto tray = Tray::create(*context_.config.trayEntry, context_.trayImage);
    if (!tray) return tray.error();
    appTray_ = std::move(tray).value();
  }
  for (Module& m : parts_.modules) {
    if (!m.startup) continue;
    auto step = m.startup(*this);
    if (!step)
      return make_error("start-up step of module " + m.name + " failed: " + step.error().message);
  }
  return {};
}

// Built-in operations are added first and module operations after them, in module order. The
// command table is set last.
void Shell::register_operations() {
  const std::string& appId = context_.config.appIdentifier;
  add_window_operations(router_, windows_);
  add_app_operations(router_, context_, windows_, listeners_);
  add_event_operations(router_, windows_, listeners_);
  add_webview_operations(router_, windows_, pageResources_.table());
  add_path_operations(router_, appId);
  add_image_operations(router_, pageResources_.table(), appId);
  add_menu_operations(router_, pageResources_, windows_, app_name());
  add_tray_operations(router_, pageResources_);
  for (Module& m : parts_.modules)
    for (auto& [name, op] : m.operations) router_.add_operation(name, op);
  router_.set_command_table(parts_.commandTable);
}

// With a unique application id, activate fires again on each relaunch; setup() ignores the
// repeats.
void Shell::on_activate(GApplication*, Shell* self) noexcept {
  self->setup();
}

// The Ready event fires before any configured window exists. Windows flagged createAtStart are
// made in config order, and the first failure stops the loop. The setup hook runs only if no
// failure has been recorded.
void Shell::setup() {
  if (setupDone_ || fatal_) return;  // reopen requests are ignored
  setupDone_ = true;
  // GtkApplication ends its loop when it has no window; keep it alive until
  // the setup hook has had its chance to create one.
  g_application_hold(G_APPLICATION(app_.get()));
  if (parts_.runEvent) parts_.runEvent(*this, RunEvent::Ready);
  for (const WindowSettings& w : context_.config.windowList) {
    if (!w.createAtStart) continue;
    auto created = create_window(w, {});
    if (!created) {
      set_fatal("Failed to setup app: " + created.error().message);
      break;
    }
  }
  if (!fatal_ && parts_.setup) {
    auto result = parts_.setup(*this);
    if (!result)
      set_fatal("Failed to setup app: error encountered during setup hook: " +
                result.error().message);
  }
  // Paired with the hold above. If neither the config nor the hook made a window, the loop can now
  // end.
  g_application_release(G_APPLICATION(app_.get()));
}

void Shell::on_shutdown(GApplication*, Shell* self) noexcept {
  self->shut_down();
}

// The Exit event is skipped after a fatal failure. The tray goes first so its item leaves the bus;
// page resources are then cleared, then any windows are destroyed.
void Shell::shut_down() {
  if (parts_.runEvent && !fatal_) parts_.runEvent(*this, RunEvent::Exit);
  appTray_.reset();  // takes the item off the bus before the process goes
  pageResources_.clear();
  destroy_windows();
}

// Both label checks test only the registry. A named parent must already be registered, or creation
// fails before a web view exists. A web view failure also returns before any window or registry
// entry is made.
Result<void> Shell::create_window(const WindowSettings& s, std::vector<InitScript> extraScripts) {
  auto label = check_new_window_label(
      s.windowLabel, [&](std::string_view l) { return windows_.has(l); },
      [&](std::string_view l) { return windows_.has(l); });
  if (!label) return label.error();
  GtkWindow* parent = nullptr;
  if (s.parentWindow) {
    WindowEntry* p = windows_.find(*s.parentWindow);
    if (!p) return make_error("window not found: " + *s.parentWindow);
    parent = p->window;
  }

  auto scripts =
      document_start_scripts(bridge_.key(), s.windowLabel, parts_.modules, std::move(extraScripts));
  auto view = new_web_view(s, scripts,
                           {webContexts_, bridge_, *remoteControl_, scheme_.name(), acceleration_});
  if (!view) return view.error();

  auto entry = std::make_unique<WindowEntry>();
  entry->label = s.windowLabel;
  entry->settings = s;
  entry->startUrl = start_url_for(scheme_.origin(), s.pagePath);
  entry->webView = *view;
  // The callback captures the label by value; on the page events watched here it releases the
  // resources pages of this view held.
  watch_page_lifecycle(*view, {s.windowLabel, entry->startUrl, [this, label = s.windowLabel] {
                                 pageResources_.forget_owner(label);
                               }});
  // The load starts before the window around the view is built: it launches
  // the engine's web process, whose start-up is most of the wait for the
  // first paint, and the window's construction (theme variant, frame, icon)
  // then runs alongside it instead of before it. Nothing the page sends is
  // handled before this function returns to the main loop, and by then the
  // window is registered and shown.
  webkit_web_view_load_uri(*view, entry->startUrl.c_str());
  entry->window = new_toplevel(app_.get(), s, parent, context_.windowIcon, *view);
  connect_desktop_behaviour(
      app_.get(), entry->window, *view, s, context_.config.appIdentifier,
      [this, label = s.windowLabel](std::string_view event, const nlohmann::json& payload) {
        listeners_.emit(std::string(event), payload, &label);
      });
  // The DestroyWatch is handed to the connection and carries the raw Shell pointer, which stays
  // valid because the Shell is never deleted.
  connect_signal(entry->window, "destroy", on_window_destroy,
                 std::make_unique<DestroyWatch>(DestroyWatch{this, s.windowLabel}));

  // The window is registered before it is shown.
  WindowEntry& added = windows_.add(std::move(entry));
  show_toplevel(added.window, added.webView, s);
  return {};
}

void Shell::on_window_destroy(GtkWidget*, DestroyWatch* watch) noexcept {
  watch->shell->window_destroyed(watch->label);
}

// Closing one of two windows leaves the application running; closing the last quits, after
// notifying the run-event handler, unless a fatal failure is already ending the loop.
void Shell::window_destroyed(const std::string& label) {
  windows_.remove(label);
  listeners_.forget(label);
  // Its web view carries the same label; what its pages held goes with it.
  pageResources_.forget_owner(label);
  if (windows_.empty() && !fatal_) {
    // The application never prevents the exit; the handler only hears of it.
    if (parts_.runEvent) parts_.runEvent(*this, RunEvent::ExitRequested);
    g_application_quit(G_APPLICATION(app_.get()));
  }
}

void Shell::quit() {
  g_application_quit(G_APPLICATION(app_.get()));
}

// A later call for the same module replaces its earlier state.
void Shell::store_module_state(const std::string& module, nlohmann::json state) {
  moduleStates_[module] = std::move(state);
}

// An unknown module yields a reference to one shared static null value, never an inserted entry.
const nlohmann::json& Shell::module_state(const std::string& module) const {
  static const nlohmann::json empty;
  auto it = moduleStates_.find(module);
  return it == moduleStates_.end() ? empty : it->second;
}

}  // namespace deskshell::gtk
