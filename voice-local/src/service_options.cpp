/*
 * Turns command-line arguments into ServiceOptions, starting from the struct's defaults and the
 * model directory the caller passes in. Each argument is either --help/-h, NAME=VALUE in one
 * argument, or a name followed by its value in the next argument. Each value is checked for its
 * own option, and the first bad one ends parsing with a status-2 Failure that names the option. A
 * repeated option overwrites the earlier one, except --allow-origin, which appends to a list that
 * already holds the default origin.
 */
#include "service_options.hpp"

#include <charconv>
#include <string_view>

namespace voice_local {
namespace {

Failure usage_error(std::string reason) {
  return Failure{2, std::move(reason)};
}

// Accepts text only when from_chars reads all of it as a number within [min, max], so "80x", "
// 80", "+80" and "" are refused; on refusal `out` keeps its previous value.
template <class Number>
bool parse_number(std::string_view text, Number& out, Number min, Number max) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return false;
  out = value;
  return true;
}

// The base becomes part of the route, so only plain path characters pass.
bool is_plain_path(std::string_view path) {
  // An empty base means the service sits at the root; this is what "/" becomes once its trailing
  // slash is stripped.
  if (path.empty()) return true;
  if (path.front() != '/') return false;
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  // Every character has already passed, but an empty segment such as "/a//b" is still refused.
  return path.find("//") == std::string_view::npos;
}

}  // namespace

std::string usage_text() {
  return "usage: zorva-voice-local [options]\n"
         "  --port N            port on 127.0.0.1 (default 8787; 0 picks a free one)\n"
         "  --base PATH         base path of the service (default /api)\n"
         "  --allow-origin O    also accept browser requests from origin O (repeatable;\n"
         "                      zorva://localhost is always accepted)\n"
         "  --max-body-mib N    largest request body (default 25)\n"
         "  --max-audio-s N     longest recording (default 60)\n"
         "  --read-timeout-s N  time allowed for each read from a client (default 10)\n"
         "  --threads N         requests served at once (default 4)\n"
         "  --model-dir DIR     pocketsphinx en-us model directory\n"
         "  --help\n";
}

Outcome<ServiceOptions> parse_service_options(int argc, const char* const* argv,
                                              std::string defaultModelDir) {
  ServiceOptions options;
  options.modelDir = std::move(defaultModelDir);
  // Starts at 1 to skip the program name; `i` also steps past a value taken from the next
  // argument.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasInlineValue = false;
    // Only "--" options may carry "=VALUE", split at the first '=', so "--allow-origin=a=b" keeps
    // "a=b" as the value.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    // Help takes no value, and an inline one such as --help=x is ignored.
    if (arg == "--help" || arg == "-h") {
      options.showHelp = true;
      continue;
    }
    // Every other option, known or not, takes the next argument as its value, even one starting
    // with "--": "--base --port" makes "--port" the base, which is then refused as not a path.
    if (!hasInlineValue) {
      if (i + 1 >= argc) return usage_error("option " + std::string(arg) + " needs a value");
      value = argv[++i];
    }
    if (arg == "--port") {
      if (!parse_number(value, options.port, 0, 65535)) return usage_error("--port: 0 to 65535");
    } else if (arg == "--base") {
      std::string base(value);
      while (!base.empty() && base.back() == '/') base.pop_back();
      if (!is_plain_path(base)) {
        return usage_error("--base: a path starting with / made of letters, digits, - _ . /");
      }
      options.basePath = base;
    } else if (arg == "--allow-origin") {
      if (value.empty() || value == "*") {
        return usage_error("--allow-origin: name one origin (\"*\" is not accepted)");
      }
      options.allowedOrigins.emplace_back(value);
    } else if (arg == "--max-body-mib") {
      size_t mib = 0;
      // The explicit type stops the int bounds from clashing with size_t during deduction; 25
      // becomes 25 << 20 = 26214400 bytes, and the cap of 1024 keeps the shift within size_t.
      if (!parse_number<size_t>(value, mib, 1, 1024))
        return usage_error("--max-body-mib: 1 to 1024");
      options.maxBodyBytes = mib << 20;
    } else if (arg == "--max-audio-s") {
      int seconds = 0;
      // The value is read as a whole number before it goes into the double field, so fractional
      // seconds are refused.
      if (!parse_number(value, seconds, 1, 3600)) return usage_error("--max-audio-s: 1 to 3600");
      options.maxAudioSeconds = seconds;
    } else if (arg == "--read-timeout-s") {
      if (!parse_number(value, options.readTimeoutSeconds, 1, 600)) {
        return usage_error("--read-timeout-s: 1 to 600");
      }
    } else if (arg == "--threads") {
      if (!parse_number(value, options.threads, 1, 64)) return usage_error("--threads: 1 to 64");
    } else if (arg == "--model-dir") {
      options.modelDir = std::string(value);
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  return options;
}

}  // namespace voice_local
