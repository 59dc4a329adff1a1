/*
 * Tests CommandRouter, which takes an Invocation (command, arguments, CallSource and Reply) and
 * checks the command against a GrantTable. An admitted call runs a registered operation or,
 * otherwise, goes to the application's command table. Refusals, unknown commands and thrown
 * exceptions all end as one failed answer through the Reply. capture records that answer so each
 * test can check it arrived exactly once. RouterTest registers four of its five granted
 * operations, leaving "window.close" granted but unregistered.
 */
#include <gtest/gtest.h>

#include <deskshell/command_router.hpp>
#include <deskshell/url_scope.hpp>
#include <optional>
#include <stdexcept>

using namespace deskshell;

namespace {

// The key route_text checks messages against.
const std::string kKey = "k0k1k2k3k4k5k6k7k8k9kakbkckdkekf";

// ok stays empty until the reply fires, and count shows how many times it fired.
struct Answer {
  std::optional<bool> ok;
  std::string payload;
  int count = 0;
};

// The callback holds a by reference. route reads a as soon as router.route returns, so these tests
// need the reply to have fired by then.
Reply capture(Answer& a) {
  return Reply([&a](bool ok, std::string payload) {
    a.ok = ok;
    a.payload = std::move(payload);
    ++a.count;
  });
}

// Gives each listed operation one grant for the local origin, with a glob compiled from "main" and
// the other two fields empty. The glob result is dereferenced without a check.
GrantTable table_admitting(std::initializer_list<const char*> ops) {
  GrantTable t;
  for (const char* op : ops)
    t.allowed[op].push_back({GrantOrigin::makeLocal(), {*Glob::compile("main")}, {}, std::nullopt});
  return t;
}

CallSource local_main() {
  return {"zorva://localhost/", "main", "main"};
}
// Differs from local_main only in its page URL, so refusals of this source come from the origin
// check.
CallSource remote_main() {
  return {"https://example.com/", "main", "main"};
}

class RouterTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so grants must stay declared before router,
  // which is built from it.
  GrantTable grants = table_admitting(
      {"window.inner_size", "window.close", "window.throws", "window.checked", "window.refused"});
  CommandRouter router{grants, "zorva"};
  int appCalls = 0;

  void SetUp() override {
    router.add_operation("window.inner_size", [](Invocation& call, const Scopes&) {
      call.reply.resolve({{"width", 1}, {"height", 2}});
    });
    router.add_checked("window.checked", [](Invocation&) -> Result<nlohmann::json> {
      return nlohmann::json{{"done", true}};
    });
    router.add_checked("window.refused", [](Invocation& call) -> Result<nlohmann::json> {
      // An answer given before returning stands; the returned error is dropped.
      call.reply.resolve("early");
      return make_error("refused");
    });
    router.add_operation("window.throws",
                         [](Invocation&, const Scopes&) { throw std::runtime_error("boom"); });
    // Returning false tells the router the command is unknown, which becomes "not found". appCalls
    // counts every call that reaches the table.
    router.set_command_table([this](Invocation& call) {
      ++appCalls;
      if (call.command != "greet") return false;
      call.reply.resolve("hi");
      return true;
    });
  }

  // Sends an empty arguments object; the source defaults to the local page.
  Answer route(std::string command, CallSource source = local_main()) {
    Answer a;
    router.route({std::move(command), nlohmann::json::object(), std::move(source), capture(a)});
    return a;
  }
};

}  // namespace

TEST_F(RouterTest, AdmittedOperationRuns) {
  Answer a = route("window.inner_size");
  EXPECT_EQ(a.ok, true);
  EXPECT_EQ(a.payload, R"({"height":2,"width":1})");
  EXPECT_EQ(a.count, 1);
}

TEST_F(RouterTest, CheckedOperationsAnswerByReturning) {
  Answer value = route("window.checked");
  EXPECT_EQ(value.ok, true);
  EXPECT_EQ(value.payload, R"({"done":true})");
  Answer early = route("window.refused");
  EXPECT_EQ(early.ok, true);
  EXPECT_EQ(early.payload, "\"early\"");
  EXPECT_EQ(early.count, 1);
}

// The grant check comes before the operation lookup, and command names are case-sensitive. A
// source whose other two fields are "other" is refused. A granted but unregistered operation
// reports "not found" without its module prefix. A thrown exception becomes "command failed: "
// plus its message.
TEST_F(RouterTest, Refusals) {
  struct Case {
    std::string command;
    CallSource source;
    std::string error;
  };
  const Case cases[] = {
      {"window.set_title", local_main(), "Command window.set_title not allowed by ACL"},
      {"window.inner_size", remote_main(), "Command window.inner_size not allowed by ACL"},
      {"window.inner_size",
       {"zorva://localhost/", "other", "other"},
       "Command window.inner_size not allowed by ACL"},
      {"Window.inner_size", local_main(), "Command Window.inner_size not allowed by ACL"},
      {"greet", remote_main(), "Command greet not allowed by ACL"},
      {"window.close", local_main(), "Command close not found"},
      {"Greet", local_main(), "Command Greet not found"},
      {"window.throws", local_main(), "command failed: boom"},
  };
  for (const Case& c : cases) {
    Answer a = route(c.command, c.source);
    EXPECT_EQ(a.ok, false) << c.command;
    EXPECT_EQ(a.payload, c.error) << c.command;
    EXPECT_EQ(a.count, 1) << c.command;
  }
}

// "greet" has no grant entry yet reaches the table from the local page. From the remote page it is
// refused, so appCalls stays at 1.
TEST_F(RouterTest, AppCommandsGoToTheTableOnlyWhenAdmitted) {
  EXPECT_EQ(route("greet").payload, "\"hi\"");
  EXPECT_EQ(appCalls, 1);
  route("greet", remote_main());
  EXPECT_EQ(appCalls, 1) << "a refused call never reaches the table";
}

// route_text parses with the given key before routing. A wrong key is refused before the command
// table is reached, and malformed JSON still gets exactly one failed answer.
TEST_F(RouterTest, TextIsParsedCheckedAndRouted) {
  Answer ok;
  router.route_text(R"({"key":")" + kKey + R"(","cmd":"window.inner_size","args":{}})", kKey,
                    local_main(), capture(ok));
  EXPECT_EQ(ok.ok, true);

  Answer wrongKey;
  router.route_text(R"({"key":"nope","cmd":"greet","args":{}})", kKey, local_main(),
                    capture(wrongKey));
  EXPECT_EQ(wrongKey.ok, false);
  EXPECT_EQ(wrongKey.payload, "bridge message refused: missing or wrong key");
  EXPECT_EQ(appCalls, 0);

  Answer bad;
  router.route_text("{]", kKey, local_main(), capture(bad));
  EXPECT_EQ(bad.ok, false);
  EXPECT_EQ(bad.count, 1);
}

// Drops the module part before the dot; a name with no dot is kept whole.
TEST(NotFoundText, ModuleOperationsAreNamedWithoutTheirModule) {
  EXPECT_EQ(not_found_text("window.close"), "Command close not found");
  EXPECT_EQ(not_found_text("greet"), "Command greet not found");
}

// appPage is set by the router from the call's origin, whatever the caller put in it. Each source
// below is sent with the opposite value, yet the operation sees true for the local page and false
// for the remote one.
TEST(RouterAppPage, OperationsLearnWhetherTheCallerIsTheApplicationsOwnPage) {
  GrantTable grants;
  grants.allowed["path.resolve"].push_back(
      {GrantOrigin::makeLocal(), {*Glob::compile("main")}, {}, std::nullopt});
  grants.allowed["path.resolve"].push_back(
      {GrantOrigin::makeRemote(*compile_origin_pattern("https://example.com")),
       {*Glob::compile("main")},
       {},
       std::nullopt});
  CommandRouter router(grants, "zorva");
  router.add_operation("path.resolve", [](Invocation& call, const Scopes&) {
    call.reply.resolve(call.source.appPage);
  });
  for (auto [source, expected] : {std::pair{local_main(), "true"}, {remote_main(), "false"}}) {
    // Sets false when "true" is expected and true when "false" is expected, so a router that
    // passed the caller's value through would fail.
    source.appPage = !std::string_view(expected).starts_with("t");  // the caller cannot set it
    Answer a;
    router.route({"path.resolve", nlohmann::json::object(), source, capture(a)});
    EXPECT_EQ(a.ok, true);
    EXPECT_EQ(a.payload, expected) << source.pageUrl;
  }
}
