/*
 * Assembles and runs the GTK shell. It registers the link-opener module, the command table, a
 * setup hook carrying the optional voice script, the asset scheme and the remote-control options.
 * It then builds the ShellContext on a separate thread with a larger stack, applies the test-only
 * drop switch, and hands the context to the builder. Any start-up failure ends in gtk::fatal.
 */
#include "run.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <deskshell/gtk/shell.hpp>
#include <optional>

#include "handle_command.hpp"
#include "setup_main_window.hpp"
#include "shell_context.hpp"

namespace zorva {

namespace {

// 8 << 20 is 8 × 1,048,576 = 8,388,608 bytes.
constexpr std::size_t kContextStack = std::size_t{8} << 20;  // 8 MiB

// Shared with the worker thread; the caller reads result only after pthread_join, so the thread's
// write is complete by then.
struct ContextJob {
  bool emptyWindowList = false;
  std::optional<deskshell::Result<deskshell::ShellContext>> result;
};

// Every exception becomes an error Result, because an exception must not escape a thread's start
// routine.
void* build_context_thread(void* data) noexcept {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "zorva-context");
  try {
    job->result = build_shell_context(job->emptyWindowList);
  } catch (const std::exception& e) {
    job->result = deskshell::Result<deskshell::ShellContext>(deskshell::make_error(e.what()));
  } catch (...) {
    job->result =
        deskshell::Result<deskshell::ShellContext>(deskshell::make_error("unknown failure"));
  }
  return nullptr;
}

deskshell::ShellContext build_context_on_thread(bool emptyWindowList) {
  ContextJob job;
  job.emptyWindowList = emptyWindowList;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // If setting the stack size fails, rc stays nonzero, creation is skipped and the failure is
  // reported as fatal below; attr is destroyed either way.
  int rc = pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    deskshell::gtk::fatal(std::string("unable to create thread with 8MiB stack: ") +
                          std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result || !job.result->ok())
    deskshell::gtk::fatal("the generated Zorva Code context failed during its creation: " +
                          (job.result ? job.result->error().message : std::string("no result")));
  return std::move(*job.result).value();
}

}  // namespace

void run(TestHooks hooks) {
  deskshell::gtk::Builder builder;
  auto opener = deskshell::gtk::link_opener_module();
  if (!opener) deskshell::gtk::fatal("valid plugin: " + opener.error().message);
  builder.module(std::move(opener).value());
  builder.command_table(handle_command);
  // The voice script is moved into the hook, so the hook owns it after hooks is otherwise
  // consumed.
  builder.setup([voiceBase = std::move(hooks.voiceBaseScript)](deskshell::gtk::App& app) {
    return setup_main_window(app, voiceBase);
  });
  builder.asset_scheme("zorva");
  builder.on_run_event([](deskshell::gtk::App&, deskshell::gtk::RunEvent) {});
  builder.remote_control(std::move(hooks.remoteControl));
  // The one setting the program reads from its environment: whether the page
  // draws through the engine's accelerated compositing ("auto", "on", "off").
  if (const char* forced = std::getenv("ZORVA_ACCELERATION")) builder.acceleration(forced);
  deskshell::ShellContext context = build_context_on_thread(hooks.emptyWindowList);
  // Applied after the context is built and before run, to every window entry.
  if (hooks.fileDropsOff)
    for (deskshell::WindowSettings& w : context.config.windowList) w.fileDropHandling = false;
  std::move(builder).run(std::move(context));
}

}  // namespace zorva
