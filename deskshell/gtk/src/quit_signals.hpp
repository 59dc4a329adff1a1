#pragma once
// SIGTERM and SIGINT (a session ending, Ctrl+C in a terminal, a service
// manager stopping the program) quit through the application's normal quit
// path, so the shutdown steps run, the tray item leaves the bus and the
// status is 0, instead of the process dying by the signal.
#include <gio/gio.h>

namespace deskshell::gtk {

// Installed for the life of the object (GLib sources on the default main
// context); removed when it is destroyed.
class QuitOnSignals {
 public:
  explicit QuitOnSignals(GApplication* app);
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  guint term_ = 0;
  guint interrupt_ = 0;
};

}  // namespace deskshell::gtk
