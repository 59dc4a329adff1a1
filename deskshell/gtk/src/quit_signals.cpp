#include "quit_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace deskshell::gtk {
namespace {

gboolean on_quit_signal(gpointer app) noexcept {
  g_message("quitting on a termination signal");
  g_application_quit(G_APPLICATION(app));
  // Kept: a second signal during shutdown asks again instead of killing.
  return G_SOURCE_CONTINUE;
}

}  // namespace

QuitOnSignals::QuitOnSignals(GApplication* app)
    : term_(g_unix_signal_add(SIGTERM, on_quit_signal, app)),
      interrupt_(g_unix_signal_add(SIGINT, on_quit_signal, app)) {}

QuitOnSignals::~QuitOnSignals() {
  if (term_) g_source_remove(term_);
  if (interrupt_) g_source_remove(interrupt_);
}

}  // namespace deskshell::gtk
