// Zorva Code desktop. The shipped program reads no option or environment
// setting of its own; test builds read theirs in test_hooks.cpp.
#include <glib.h>

#include <string>

#include "run.hpp"
#include "test_hooks.hpp"
#include "zorva_context.hpp"

int main(int argc, char** argv) {
  // One identity on the desktop: the X window class (both parts, see
  // setup_main_window), the Wayland app id and the installed desktop entry
  // dev.zorva.desktop.desktop all carry the application id, so docks and task
  // switchers find its name and icon.
  const std::string appId = zorva::app_identifier(ZORVA_PRODUCT_DOMAIN);
  g_set_prgname(appId.c_str());
  g_set_application_name("Zorva Code");
  zorva::run(zorva::read_test_hooks(argc, argv));
}
