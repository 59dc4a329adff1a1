// The shell's page scripts are JavaScript files compiled in as text; the few
// per-run values are filled into placeholders here.
#include "page_scripts.hpp"

#include <nlohmann/json.hpp>

namespace deskshell::scripts {
// Defined in another translation unit; each holds the text of one page script.
extern const std::string_view bootstrap;
extern const std::string_view bridge;
extern const std::string_view metadata;
extern const std::string_view core;
extern const std::string_view events;
extern const std::string_view print;
}  // namespace deskshell::scripts

namespace deskshell::gtk {
namespace {

// Replaces only the first occurrence. A missing placeholder leaves the text unchanged and reports
// no error.
std::string replace_once(std::string_view text, std::string_view placeholder,
                         std::string_view value) {
  std::string out(text);
  auto pos = out.find(placeholder);
  if (pos != std::string::npos) out.replace(pos, placeholder.size(), value);
  return out;
}

std::string bridge_script(const std::string& key) {
  // The key is hex, so it needs no escaping inside the string literal.
  return replace_once(scripts::bridge, "__DESKSHELL_BRIDGE_KEY__", key);
}

// The labels go in JSON-encoded, so each becomes a quoted, escaped string literal that is valid
// JavaScript whatever characters it holds.
std::string metadata_script(const std::string& windowLabel, const std::string& webViewLabel) {
  std::string text = replace_once(scripts::metadata, "__DESKSHELL_WINDOW_LABEL__",
                                  nlohmann::json(windowLabel).dump());
  return replace_once(text, "__DESKSHELL_WEBVIEW_LABEL__", nlohmann::json(webViewLabel).dump());
}

}  // namespace

std::vector<InitScript> document_start_scripts(const std::string& bridgeKey,
                                               const std::string& label,
                                               const std::vector<Module>& modules,
                                               std::vector<InitScript> extra) {
  std::vector<InitScript> out;
  out.push_back({std::string(scripts::bootstrap), true});
  out.push_back({bridge_script(bridgeKey), true});
  // The same label is used both as the window label and as the web view label.
  out.push_back({metadata_script(label, label), true});
  out.push_back({std::string(scripts::core), true});
  for (const Module& m : modules)
    if (!m.pageScript.source.empty()) out.push_back(m.pageScript);
  out.push_back({std::string(scripts::events), true});
  out.push_back({std::string(scripts::print), true});
  for (InitScript& script : extra) out.push_back(std::move(script));
  return out;
}

}  // namespace deskshell::gtk
