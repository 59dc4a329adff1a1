// Runs the web-platform-tests URL Pattern data in tests/conformance/urlpattern/
// against our engine.
// Every entry runs; the test fails on any failure that is not on the
// commented known-failure list below, and on a listed entry that passes
// (so the list stays exact). Counts per pattern form are printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deskshell/url.hpp>
#include <deskshell/url_pattern.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "url_conformance_data.hpp"

using deskshell::UrlComponent;
using deskshell::UrlPattern;
using deskshell::UrlPatternInit;
using deskshell::UrlPatternInput;
using nlohmann::json;

namespace {

// Entries we know we fail, keyed by the entry's "pattern" and "inputs" as
// compact JSON, with the reason.
const std::map<std::string, std::string> kKnownFailures = {
    // ECMAScript rejects an iteration of a quantified group that matches the
    // empty string, so in "(.*)(.*)?" the second group stays undefined; RE2
    // (like Perl) captures "" there.
    {R"k([{"pathname":"*{}**?"}] [{"pathname":"foobar"}])k", "empty optional group captures \"\""},
    // Set notation of the ECMAScript `v` flag (difference, intersection,
    // nested classes): RE2 has no equivalent, so these patterns are refused
    // at construction instead of being read as something else.
    {R"k([{"pathname":"/([[a-z]--a])"}] [{"pathname":"/z"}])k", "v-flag class difference"},
    {R"k([{"pathname":"/([[a-z]--a])"}] [{"pathname":"/a"}])k", "v-flag class difference"},
    {R"k([{"pathname":"/([\\d&&[0-1]])"}] [{"pathname":"/3"}])k", "v-flag class intersection"},
    {R"k([{"pathname":"/([\\d&&[0-1]])"}] [{"pathname":"/0"}])k", "v-flag class intersection"},
};

// Copies each component named in kUrlComponentNames that the JSON object holds as a string into
// its slot by index; values of any other type, and missing names, leave the slot unset, and
// baseURL is read the same way.
UrlPatternInit init_from(const json& j) {
  UrlPatternInit init;
  for (std::size_t i = 0; i < deskshell::kUrlComponentCount; ++i) {
    auto it = j.find(std::string(deskshell::kUrlComponentNames[i]));
    if (it != j.end() && it->is_string()) init.components[i] = it->get<std::string>();
  }
  if (auto it = j.find("baseURL"); it != j.end() && it->is_string())
    init.baseURL = it->get<std::string>();
  return init;
}

// Sorts an entry's arguments into four forms for the per-form counts: none, string plus base
// string, a lone constructor string, or an init object.
std::string form_of(const json& pattern) {
  if (pattern.empty()) return "no arguments";
  if (pattern[0].is_string())
    return pattern.size() >= 2 && pattern[1].is_string() ? "string + base" : "constructor string";
  return "init object";
}

// The WebIDL overloads URLPattern(input, baseURL, options) and
// URLPattern(input, options).
deskshell::Result<UrlPattern> construct(const json& args) {
  using deskshell::make_error;
  // No arguments builds a pattern from an empty init.
  if (args.empty()) return UrlPattern::create(UrlPatternInit{});
  deskshell::UrlPatternOptions options;
  auto read_options = [&](const json& o) {
    // ignoreCase is read only from an object; any other value, including null, leaves it false.
    options.ignoreCase = o.is_object() && o.value("ignoreCase", false);
  };
  if (args[0].is_string()) {
    const std::string input = args[0].get<std::string>();
    if (args.size() == 1) return UrlPattern::create(input);
    // A string in second place is the base URL; a third argument, if any, holds the options.
    if (args[1].is_string()) {
      if (args.size() > 2) read_options(args[2]);
      return UrlPattern::create(input, args[1].get<std::string>(), options);
    }
    // Anything other than a string in second place is the options, so a third argument is refused
    // as a TypeError.
    if (args.size() > 2) return make_error("TypeError: options followed by a base URL");
    read_options(args[1]);
    return UrlPattern::create(input, std::nullopt, options);
  }
  // An init object cannot be followed by a base URL string.
  if (args.size() > 1 && args[1].is_string())
    return make_error("TypeError: init followed by a base URL");
  if (args.size() > 1) read_options(args[1]);
  return UrlPattern::create(init_from(args[0]), options);
}

// Picks the base URL whose parts fill in components the pattern leaves out: a non-empty baseURL in
// an init, else a string second argument.
std::optional<std::string> base_for_expected(const json& pattern) {
  if (pattern.empty()) return std::nullopt;
  if (pattern[0].is_object()) {
    auto it = pattern[0].find("baseURL");
    if (it != pattern[0].end() && it->is_string() && !it->get<std::string>().empty())
      return it->get<std::string>();
  }
  if (pattern.size() > 1 && pattern[1].is_string()) return pattern[1].get<std::string>();
  return std::nullopt;
}

// Works out the expected pattern text for one component, in order: an explicit expected_obj value,
// an exactly-empty listing, the init's own non-empty value, "*" when an earlier component is set
// in the init, the base URL's part, and otherwise "*".
std::string expected_component(const json& entry, std::size_t index) {
  const std::string name(deskshell::kUrlComponentNames[index]);
  const json& pattern = entry["pattern"];
  if (entry.contains("expected_obj") && entry["expected_obj"].is_object() &&
      entry["expected_obj"].contains(name))
    return entry["expected_obj"][name].get<std::string>();
  if (entry.contains("exactly_empty_components"))
    for (const auto& c : entry["exactly_empty_components"])
      if (c == name) return "";
  if (!pattern.empty() && pattern[0].is_object()) {
    auto it = pattern[0].find(name);
    if (it != pattern[0].end() && it->is_string() && !it->get<std::string>().empty())
      return it->get<std::string>();
    // Row index matches the component index; each row lists the components before it, so for the
    // port row, setting protocol or hostname in the init makes a missing port "*" rather than the
    // base's port.
    static const std::vector<std::vector<std::string>> earlier = {
        {},
        {},
        {},
        {"protocol"},
        {"protocol", "hostname"},
        {"protocol", "hostname", "port"},
        {"protocol", "hostname", "port", "pathname"},
        {"protocol", "hostname", "port", "pathname", "search"}};
    for (const auto& e : earlier[index])
      if (pattern[0].contains(e)) return "*";
  }
  auto base = base_for_expected(pattern);
  // User name and password are never taken from the base URL.
  if (base && name != "username" && name != "password") {
    auto url = deskshell::url::parse(*base);
    if (url) {
      switch (UrlComponent(index)) {
        case UrlComponent::Protocol:
          return url->scheme;
        case UrlComponent::Hostname:
          return url->host.value_or("");
        case UrlComponent::Port:
          return url->port ? std::to_string(*url->port) : "";
        case UrlComponent::Pathname:
          return url->serialize_path();
        case UrlComponent::Search:
          return url->query.value_or("");
        case UrlComponent::Hash:
          return url->fragment.value_or("");
        default:
          break;
      }
    }
  }
  // Nothing constrains the component, so it matches anything.
  return "*";
}

// Returns "" on success, else what went wrong.
std::string run_entry(const json& entry) {
  std::ostringstream why;
  const json& pattern = entry["pattern"];
  auto p = construct(pattern);
  // expected_obj "error" means the constructor must fail.
  const bool expectError = entry.contains("expected_obj") && entry["expected_obj"] == "error";
  if (expectError) return p.ok() ? "constructed, expected an error" : "";
  if (!p.ok()) return "construction failed: " + p.error().message;

  for (std::size_t i = 0; i < deskshell::kUrlComponentCount; ++i) {
    std::string want = expected_component(entry, i);
    const std::string& got = p->component(UrlComponent(i));
    if (got != want)
      why << deskshell::kUrlComponentNames[i] << " pattern '" << got << "', expected '" << want
          << "'; ";
  }
  if (!why.str().empty()) return why.str();

  const json inputs = entry.value("inputs", json::array());
  std::optional<UrlPatternInput> input;
  std::optional<std::string> base;
  bool inputError = false;
  // With no inputs the pattern is tested against an empty init.
  if (inputs.empty()) {
    input = UrlPatternInit{};
  } else if (inputs[0].is_string()) {
    input = inputs[0].get<std::string>();
    // A second input is read as the base URL.
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
  } else {
    input = init_from(inputs[0]);
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
  }
  // test() and exec() both run on the same input, and their results are checked together.
  auto tested = p->test(*input, base);
  auto executed = p->exec(*input, base);
  inputError = !tested.ok();
  const json& expected = entry["expected_match"];
  // An expected "error" needs both calls to fail.
  if (expected == "error") return inputError && !executed.ok() ? "" : "test/exec did not fail";
  if (inputError || !executed.ok()) return "test/exec failed: " + tested.error().message;
  // test() must return true exactly when an object, meaning a match, is expected.
  if (tested.value() != expected.is_object())
    return std::string("test() returned ") + (tested.value() ? "true" : "false");
  // A null expectation needs exec() to find no match.
  if (expected.is_null()) return executed.value() ? "exec() matched" : "";
  if (!executed.value()) return "exec() returned null";
  const auto& result = *executed.value();

  const json echo = expected.contains("inputs") ? expected["inputs"] : inputs;
  // Empty inputs run as one empty init, so at least one input is echoed.
  if (result.inputs.size() != std::max<std::size_t>(echo.size(), 1))
    why << "echoed " << result.inputs.size() << " inputs; ";

  for (std::size_t i = 0; i < deskshell::kUrlComponentCount; ++i) {
    const std::string name(deskshell::kUrlComponentNames[i]);
    // By default each component expects empty input and group "0" equal to ""; an exactly-empty
    // component expects no groups at all.
    json want = {{"input", ""}, {"groups", {{"0", ""}}}};
    if (entry.contains("exactly_empty_components"))
      for (const auto& c : entry["exactly_empty_components"])
        if (c == name) want = {{"input", ""}, {"groups", json::object()}};
    if (expected.contains(name)) want = expected[name];
    const auto& got = result.components[i];
    if (got.input != want["input"].get<std::string>())
      why << name << " input '" << got.input << "', expected " << want["input"] << "; ";
    json gotGroups = json::object();
    // An undefined group (nullopt) becomes JSON null so it compares equal to the data's null
    // values.
    for (const auto& [k, v] : got.groups) gotGroups[k] = v ? json(*v) : json(nullptr);
    if (gotGroups != want["groups"])
      why << name << " groups " << gotGroups.dump() << ", expected " << want["groups"].dump()
          << "; ";
  }
  return why.str();
}

}  // namespace

TEST(UrlPatternConformance, WebPlatformTestsData) {
  // The build points CONFORMANCE_DIR at the in-repository copy
  // (tests/conformance); the environment may name another directory.
  const char* fromEnv = std::getenv("CONFORMANCE_DIR");
  // An empty CONFORMANCE_DIR variable counts as unset, so the compiled-in path is used.
  const std::string dir = fromEnv && *fromEnv ? fromEnv : CONFORMANCE_DIR;
  std::ifstream file(dir + "/urlpattern/urlpatterntestdata.json");
  ASSERT_TRUE(file) << "conformance data not found under " << dir
                    << " (set CONFORMANCE_DIR to a directory holding urlpattern/)";
  std::stringstream text;
  text << file.rdbuf();
  // Lone surrogates are replaced before parsing because json::parse throws on them.
  const json data = json::parse(url_conformance::replace_lone_surrogates(text.str()));
  // Guards against missing or cut-short data.
  ASSERT_GT(data.size(), 300u);

  std::map<std::string, std::pair<int, int>> counts;  // form -> passing, total
  std::set<std::string> seenKnown;
  int unexpected = 0;
  for (const json& entry : data) {
    // Compact JSON of pattern and inputs (an empty array when inputs is absent), joined by a
    // space, must match a kKnownFailures key byte for byte.
    const std::string key =
        entry["pattern"].dump() + " " + entry.value("inputs", json::array()).dump();
    const std::string form = form_of(entry["pattern"]);
    std::string failure = run_entry(entry);
    // operator[] creates a {0, 0} pair the first time a form is seen, and the bindings update it
    // in place.
    auto& [passing, total] = counts[form];
    ++total;
    const bool known = kKnownFailures.count(key) > 0;
    if (known) seenKnown.insert(key);
    if (failure.empty()) {
      ++passing;
      if (known) {
        ++unexpected;
        ADD_FAILURE() << "listed as a known failure but passes, remove it: " << key;
      }
    } else if (!known) {
      ++unexpected;
      ADD_FAILURE() << key << "\n  " << failure;
    }
  }
  // Each listed key must occur in the data, so stale entries fail.
  for (const auto& [key, reason] : kKnownFailures)
    EXPECT_TRUE(seenKnown.count(key)) << "known failure not in the data: " << key;
  int allPassing = 0, all = 0;
  for (const auto& [form, c] : counts) {
    std::cout << "[ urlpattern ] " << form << ": " << c.first << "/" << c.second << " passing\n";
    allPassing += c.first;
    all += c.second;
  }
  std::cout << "[ urlpattern ] all: " << allPassing << "/" << all << " passing, "
            << kKnownFailures.size() << " known failures\n";
  // ADD_FAILURE has already failed the test; this check reports the total of both kinds of
  // unexpected outcome.
  EXPECT_EQ(unexpected, 0);
}
