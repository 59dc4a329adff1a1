// Zorva Code desktop. The shipped program reads no option or environment
// setting of its own; automation builds accept --automation for
// WebKitWebDriver.
#include <glib.h>

#include <string>

#include "run.hpp"
#include "zorva_context.hpp"

#ifdef ZORVA_AUTOMATION
#include <cstring>
#endif

int main(int argc, char** argv) {
  // One identity on the desktop: the X window class (both parts, see
  // setup_main_window), the Wayland app id and the installed desktop entry
  // dev.zorva.desktop.desktop all carry the application id, so docks and task
  // switchers find its name and icon.
  const std::string appId = zorva::app_identifier(ZORVA_PRODUCT_DOMAIN);
  g_set_prgname(appId.c_str());
  g_set_application_name("Zorva Code");
#ifdef ZORVA_AUTOMATION
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) zorva::automation_requested = true;
#else
  (void)argc;
  (void)argv;
#endif
  zorva::run();
}
