#pragma once
#include "test_hooks.hpp"

namespace zorva {

// Assembles the window shell and runs it; never returns. Exit status 0 on a
// normal end, 101 on a fatal start-up failure.
[[noreturn]] void run(TestHooks hooks);

}  // namespace zorva
