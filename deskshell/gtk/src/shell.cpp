// Builder, application lifecycle and the fatal path.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "quit_signals.hpp"
#include "shell_impl.hpp"
#include "tray.hpp"

namespace deskshell::gtk {

void fatal(const std::string& message) {
  std::fputs(message.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(101);
}

struct Builder::Parts : BuilderParts {};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::module(Module m) {
  parts_->modules.push_back(std::move(m));
  return *this;
}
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
#ifdef DESKSHELL_AUTOMATION
Builder& Builder::automation(AutomationOptions options) {
  parts_->automation = std::move(options);
  return *this;
}
#endif

void Builder::run(ShellContext context) && {
  if (syscall(SYS_gettid) != getpid())
    fatal("error while running the application: the event loop must run on the main thread");
  // The shell lives until the process exits; run() never returns.
  auto* shell = new Shell(std::move(static_cast<BuilderParts&>(*parts_)), std::move(context));
  shell->run();
}

Shell::Shell(BuilderParts parts, ShellContext context)
    : parts_(std::move(parts)),
      context_(std::move(context)),
      router_(context_.grants, parts_.assetScheme) {}

Shell::~Shell() = default;

namespace {

void on_startup_cb(GApplication*, gpointer self) noexcept {
  static_cast<Shell*>(self)->on_startup();
}
void on_activate_cb(GApplication*, gpointer self) noexcept {
  static_cast<Shell*>(self)->on_activate();
}
void on_shutdown_cb(GApplication*, gpointer self) noexcept {
  static_cast<Shell*>(self)->on_shutdown();
}

}  // namespace

void Shell::run() {
  auto key = new_bridge_key();
  if (!key) fatal("error while running the application: " + key.error().message);
  bridgeKey_ = std::move(key).value();

  const char* id = nullptr;
  if (context_.config.linuxAppId &&
      g_application_id_is_valid(context_.config.appIdentifier.c_str()))
    id = context_.config.appIdentifier.c_str();
  app_ = gtk_application_new(id, id ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app_, "startup", G_CALLBACK(on_startup_cb), this);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate_cb), this);
  g_signal_connect(app_, "shutdown", G_CALLBACK(on_shutdown_cb), this);

  // The shell reads no command line of its own; argv stays with main().
  const QuitOnSignals quitOnSignals(G_APPLICATION(app_));
  const int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
  if (fatal_) fatal(*fatal_);
  std::fflush(stdout);
  std::exit(status);
}

void Shell::set_fatal(std::string message) {
  if (!fatal_) fatal_ = std::move(message);
  // No window stays on screen after a fatal start-up failure.
  std::vector<GtkWindow*> open;
  for (auto& [label, entry] : windows_) open.push_back(entry->window);
  for (GtkWindow* w : open) gtk_widget_destroy(GTK_WIDGET(w));
  if (app_) g_application_quit(G_APPLICATION(app_));
}

void Shell::on_startup() {
  auto built = build_application();
  if (!built) set_fatal("error while running the application: " + built.error().message);
}

Result<void> Shell::build_application() {
  const std::string appName = context_.identity.appName.empty()
                                  ? context_.config.displayName.value_or("")
                                  : context_.identity.appName;
  g_set_application_name(appName.c_str());
  install_default_menu(*this, appName);
  register_operations();
  if (context_.config.trayEntry) {
    auto tray = Tray::create(*context_.config.trayEntry, context_.trayImage);
    if (!tray) return tray.error();
    tray_ = std::move(tray).value();
  }
  for (Module& m : parts_.modules) {
    if (!m.startup) continue;
    auto step = m.startup(*this);
    if (!step)
      return make_error("start-up step of module " + m.name + " failed: " + step.error().message);
  }
  return {};
}

void Shell::register_operations() {
  add_window_operations(*this, router_);
  add_app_operations(*this, router_);
  add_event_operations(*this, router_);
  add_webview_operations(*this, router_);
  add_path_operations(*this, router_);
  add_image_operations(*this, router_);
  add_menu_operations(*this, router_);
  add_tray_operations(*this, router_);
  for (Module& m : parts_.modules)
    for (auto& [name, op] : m.operations) router_.add_operation(name, op);
  router_.set_command_table(parts_.commandTable);
}

void Shell::on_activate() {
  if (setupDone_ || fatal_) return;  // reopen requests are ignored
  setupDone_ = true;
  // GtkApplication ends its loop when it has no window; keep it alive until
  // the setup hook has had its chance to create one.
  g_application_hold(G_APPLICATION(app_));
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
  g_application_release(G_APPLICATION(app_));
}

void Shell::on_shutdown() {
  if (parts_.runEvent && !fatal_) parts_.runEvent(*this, RunEvent::Exit);
  tray_.reset();  // takes the item off the bus before the process goes
  for (auto& step : shutdownSteps_) step();
  shutdownSteps_.clear();
  resources_.clear();
  std::vector<GtkWindow*> open;
  for (auto& [label, entry] : windows_) open.push_back(entry->window);
  for (GtkWindow* w : open) gtk_widget_destroy(GTK_WIDGET(w));
}

void Shell::on_window_destroyed(const std::string& label) {
  windows_.erase(label);
  // Its web view carries the same label; what its pages held goes with it.
  resources_.clear_owner(label);
  if (windows_.empty() && !fatal_) {
    // The application never prevents the exit; the handler only hears of it.
    if (parts_.runEvent) parts_.runEvent(*this, RunEvent::ExitRequested);
    g_application_quit(G_APPLICATION(app_));
  }
}

bool Shell::has_window(std::string_view label) const {
  return windows_.find(label) != windows_.end();
}

void Shell::quit() {
  g_application_quit(G_APPLICATION(app_));
}

void Shell::store_module_state(const std::string& module, nlohmann::json state) {
  moduleStates_[module] = std::move(state);
}

const nlohmann::json& Shell::module_state(const std::string& module) const {
  static const nlohmann::json empty;
  auto it = moduleStates_.find(module);
  return it == moduleStates_.end() ? empty : it->second;
}

WindowEntry* Shell::window_by_label(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WindowEntry* Shell::window_of_view(WebKitWebView* view) {
  for (auto& [label, entry] : windows_)
    if (entry->webView == view) return entry.get();
  return nullptr;
}

WindowEntry* Shell::window_for_call(const Invocation& call) {
  if (const auto* args = std::get_if<nlohmann::json>(&call.args); args && args->is_object()) {
    auto it = args->find("label");
    if (it != args->end() && it->is_string())
      return window_by_label(it->get_ref<const std::string&>());
  }
  return window_by_label(call.source.windowLabel);
}

}  // namespace deskshell::gtk
