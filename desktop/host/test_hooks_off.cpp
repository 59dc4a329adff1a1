// Shipped builds: the program reads no option or environment setting.
#include "test_hooks.hpp"

namespace zorva {

TestHooks read_test_hooks(int, char**) {
  return {};
}

}  // namespace zorva
