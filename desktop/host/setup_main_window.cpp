#include "setup_main_window.hpp"

#include <gdk/gdk.h>
#include <glib.h>

#include <string_view>

#include "voice_overlay_script.hpp"

namespace zorva {

deskshell::Result<void> setup_main_window(deskshell::gtk::App& app,
                                          const std::optional<std::string>& testScript) {
  const auto& windows = app.context().config.windowList;
  if (windows.empty()) return deskshell::make_error("Zorva Code: missing app window config");
  const deskshell::WindowSettings entry = windows.front();
  // GTK's start-up sets the X window class to the program name (main sets it
  // to the application id) with a capital first letter; keep it exactly the id
  // so the class, the instance and the desktop entry's StartupWMClass agree.
  gdk_set_program_class(g_get_prgname());
  std::vector<deskshell::gtk::InitScript> scripts;
  if (testScript) scripts.push_back({*testScript, true});
  // The voice overlay runs last, after the shell's and the modules' scripts.
  scripts.push_back({std::string(voice_overlay_script), true});
  return app.create_window(entry, std::move(scripts));
}

}  // namespace zorva
