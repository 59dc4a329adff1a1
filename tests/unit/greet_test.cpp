/*
 * Exercises zorva::handle_command on the greet command. call builds an Invocation from the local
 * main window with a Reply whose callback records into a shared Answer, runs the handler and
 * returns whether it claimed the call. The cases check the greeting text, the exact rejection for
 * each wrong argument shape or type, and that other command names are left unclaimed with their
 * reply untouched.
 */
#include <gtest/gtest.h>

#include <optional>

#include "handle_command.hpp"

namespace {

// Filled by the reply callback; called shows whether any answer arrived.
struct Answer {
  bool called = false;
  bool ok = false;
  std::string payload;
};

struct Outcome {
  bool handled;
  Answer answer;
};

Outcome call(std::string command, deskshell::CallArgs args) {
  // The callback captures answer by shared pointer, so it stays valid for as long as the Reply
  // holds the callback.
  auto answer = std::make_shared<Answer>();
  deskshell::Invocation inv{std::move(command),
                            std::move(args),
                            {"zorva://localhost/", "main", "main"},
                            deskshell::Reply([answer](bool ok, std::string payload) {
                              answer->called = true;
                              answer->ok = ok;
                              answer->payload = std::move(payload);
                            })};
  bool handled = zorva::handle_command(inv);
  // The answer is copied before the reject below, because that reject would also run the callback
  // and overwrite called, ok and payload with "(shell)".
  Answer copy = *answer;
  if (!handled) {
    // Untouched: the reply still belongs to the shell.
    EXPECT_FALSE(inv.reply.answered());
    inv.reply.reject("(shell)");
  }
  return {handled, copy};
}

// Every argument error starts with this prefix, followed by what was found for name.
const std::string kArgs = "invalid args `name` for command `greet`: ";

}  // namespace

TEST(Greet, Cases) {
  using nlohmann::json;
  struct Case {
    const char* what;
    std::string command;
    deskshell::CallArgs args;
    bool handled;
    bool ok;
    std::string payload;  // serialized JSON on success, error text on failure
  } cases[] = {
      {"Ada", "greet", json{{"name", "Ada"}}, true, true,
       R"("Hello, Ada! You've been greeted from C++!")"},
      {"empty name", "greet", json{{"name", ""}}, true, true,
       R"("Hello, ! You've been greeted from C++!")"},
      {"name kept as is", "greet", json{{"name", " \"Zoë\" "}}, true, true,
       R"("Hello,  \"Zoë\" ! You've been greeted from C++!")"},
      {"extra keys", "greet", json{{"name", "Ada"}, {"age", 36}, {"x", nullptr}}, true, true,
       R"("Hello, Ada! You've been greeted from C++!")"},
      {"integer", "greet", json{{"name", 5}}, true, false,
       kArgs + "invalid type: integer `5`, expected a borrowed string"},
      {"negative integer", "greet", json{{"name", -7}}, true, false,
       kArgs + "invalid type: integer `-7`, expected a borrowed string"},
      {"null", "greet", json{{"name", nullptr}}, true, false,
       kArgs + "invalid type: null, expected a borrowed string"},
      {"boolean", "greet", json{{"name", true}}, true, false,
       kArgs + "invalid type: boolean `true`, expected a borrowed string"},
      {"floating point", "greet", json{{"name", 1.5}}, true, false,
       kArgs + "invalid type: floating point `1.5`, expected a borrowed string"},
      {"sequence", "greet", json{{"name", json::array()}}, true, false,
       kArgs + "invalid type: sequence, expected a borrowed string"},
      {"map", "greet", json{{"name", json::object()}}, true, false,
       kArgs + "invalid type: map, expected a borrowed string"},
      {"missing key", "greet", json::object(), true, false,
       kArgs + "command greet missing required key name"},
      {"no arguments", "greet", json(), true, false,
       kArgs + "command greet missing required key name"},
      {"arguments not an object", "greet", json::array({"Ada"}), true, false,
       kArgs + "command greet missing required key name"},
      {"bytes payload", "greet", deskshell::Bytes{'A', 'd', 'a'}, true, false,
       kArgs + "command greet expected a value for key name but the IPC call used a bytes "
               "payload"},
      {"Greet", "Greet", json{{"name", "Ada"}}, false, false, ""},
      {"greet with a suffix", "greet ", json{{"name", "Ada"}}, false, false, ""},
      {"other command", "window.inner_size", json::object(), false, false, ""},
  };
  for (auto& c : cases) {
    Outcome out = call(c.command, c.args);
    EXPECT_EQ(out.handled, c.handled) << c.what;
    // A claimed call must always be answered, and an unclaimed one never.
    EXPECT_EQ(out.answer.called, c.handled) << c.what;
    if (!c.handled) continue;
    EXPECT_EQ(out.answer.ok, c.ok) << c.what;
    EXPECT_EQ(out.answer.payload, c.payload) << c.what;
  }
}
