// Zorva Code desktop. The shipped program reads no option or environment
// setting of its own; automation builds accept --automation for
// WebKitWebDriver.
#include "run.hpp"

#ifdef ZORVA_AUTOMATION
#include <cstring>
#endif

int main(int argc, char** argv) {
#ifdef ZORVA_AUTOMATION
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) zorva::automation_requested = true;
#else
  (void)argc;
  (void)argv;
#endif
  zorva::run();
}
