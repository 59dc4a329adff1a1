#include "setup_main_window.hpp"

#include <gdk/gdk.h>
#include <glib.h>

#include <string_view>

#include "voice_overlay_script.hpp"
#ifdef ZORVA_AUTOMATION
#include "test_voice_base.hpp"
#endif

namespace zorva {

deskshell::Result<void> setup_main_window(deskshell::gtk::App& app) {
  const auto& windows = app.context().config.windowList;
  if (windows.empty()) return deskshell::make_error("Zorva Code: missing app window config");
  const deskshell::WindowSettings entry = windows.front();
  // GTK's start-up sets the X window class to the program name (main sets it
  // to the application id) with a capital first letter; keep it exactly the id
  // so the class, the instance and the desktop entry's StartupWMClass agree.
  gdk_set_program_class(g_get_prgname());
  std::vector<deskshell::gtk::InitScript> scripts;
#ifdef ZORVA_AUTOMATION
  if (auto voiceBase = test_voice_base_script()) scripts.push_back({std::move(*voiceBase), true});
#endif
  // The voice overlay runs last, after the shell's and the modules' scripts.
  scripts.push_back({std::string(voice_overlay_script), true});
  return app.create_window(entry, std::move(scripts));
}

}  // namespace zorva
