#pragma once
// What test builds (ZORVA_AUTOMATION) take from the command line and the
// environment, read in this one place. Shipped builds link
// test_hooks_off.cpp instead: they read nothing and get the defaults.
//
//   --automation                    let WebKitWebDriver drive the window
//   DESKSHELL_REPORT_FIRST_PAINT    print "first-paint" once (bench/startup)
//   ZORVA_TEST_VOICE_URL            point the shell page at this voice service
//   ZORVA_TEST_EMPTY_WINDOW_LIST=1  start with no window entry (the setup
//                                   hook's failure path)
//   ZORVA_TEST_FILE_DROPS_OFF=1     start with the window's own drop
//                                   handling off (every drop refused)
#include <deskshell/gtk/shell.hpp>
#include <optional>
#include <string>

namespace zorva {

struct TestHooks {
  deskshell::gtk::RemoteControlOptions remoteControl;
  bool emptyWindowList = false;
  bool fileDropsOff = false;
  // A document-start script replacing the shell page's voice service base.
  std::optional<std::string> voiceBaseScript;
};

TestHooks read_test_hooks(int argc, char** argv);

}  // namespace zorva
