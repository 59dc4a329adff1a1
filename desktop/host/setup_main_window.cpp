#include "setup_main_window.hpp"

#include <string_view>

#include "voice_overlay_script.hpp"

namespace zorva {

deskshell::Result<void> setup_main_window(deskshell::gtk::App& app,
                                          const std::optional<std::string>& testScript) {
  const auto& windows = app.context().config.windowList;
  if (windows.empty()) return deskshell::make_error("Zorva Code: missing app window config");
  const deskshell::WindowSettings entry = windows.front();
  std::vector<deskshell::gtk::InitScript> scripts;
  if (testScript) scripts.push_back({*testScript, true});
  // The voice overlay runs last, after the shell's and the modules' scripts.
  scripts.push_back({std::string(voice_overlay_script), true});
  return app.create_window(entry, std::move(scripts));
}

}  // namespace zorva
