#include "zorva_grants.hpp"

namespace zorva {

// Start table: deny by default; the application's own page may move and zoom
// the window from its title bar. The full table replaces this.
deskshell::Result<deskshell::GrantTable> build_grant_table(std::string_view) {
  deskshell::GrantTable table;
  auto main_glob = deskshell::Glob::compile("main");
  if (!main_glob) return main_glob.error();
  for (const char* op : {"window.start_dragging", "window.toggle_maximize"}) {
    table.allowed[op].push_back(
        {deskshell::GrantOrigin::makeLocal(), {*main_glob}, {}, std::nullopt});
  }
  return table;
}

}  // namespace zorva
