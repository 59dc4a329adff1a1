#pragma once

namespace zorva {

// Assembles the window shell and runs it; never returns. Exit status 0 on a
// normal end, 101 on a fatal start-up failure.
[[noreturn]] void run();

#ifdef ZORVA_AUTOMATION
// Test builds: set by main when started with --automation.
extern bool automation_requested;
#endif

}  // namespace zorva
