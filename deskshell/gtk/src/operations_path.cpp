// The path module: base directories and lexical path operations. Nothing
// here touches the file system beyond reading the current directory. Pages
// that are not the application's own learn only the application's own
// directories (deskshell/path_policy.hpp).
#include <deskshell/page_args.hpp>
#include <deskshell/path_policy.hpp>
#include <filesystem>

#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Returns false when the arguments do not parse or the key is not a string. In that case `out` is
// left untouched, so callers can keep a default value.
bool text_arg(const Invocation& call, const char* key, std::string& out) {
  auto args = PageArgs::of(call);
  const std::string* text = args ? args->string(key) : nullptr;
  if (!text) return false;
  out = *text;
  return true;
}

// Requires "paths" to be an array made only of strings. A non-string element fails the whole call,
// although earlier strings have already been appended to `out`. An empty array succeeds with no
// parts.
bool list_arg(const Invocation& call, std::vector<std::string>& out) {
  auto args = PageArgs::of(call);
  const json* list = args ? args->raw("paths") : nullptr;
  if (!list || !list->is_array()) return false;
  for (const json& p : *list) {
    if (!p.is_string()) return false;
    out.push_back(p.get<std::string>());
  }
  return true;
}

// Maps a directory name to a GLib user directory. The app* names append appId to the user's data,
// cache or config directory; appLog is the data directory, then appId, then "logs". For example,
// appId "demo" gives appData as <data dir>/demo. Unknown names yield an empty string.
std::string base_directory(const std::string& name, const std::string& appId) {
  auto special = [](GUserDirectory d) {
    // GLib returns null for a special directory the user has not set. That becomes an empty
    // string, which the caller reports exactly like an unknown name.
    const char* p = g_get_user_special_dir(d);
    return std::string(p ? p : "");
  };
  const fs::path app(appId);
  if (name == "home") return g_get_home_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "data") return g_get_user_data_dir();
  if (name == "cache") return g_get_user_cache_dir();
  if (name == "config") return g_get_user_config_dir();
  if (name == "runtime") return g_get_user_runtime_dir();
  if (name == "appData") return (fs::path(g_get_user_data_dir()) / app).string();
  if (name == "appCache") return (fs::path(g_get_user_cache_dir()) / app).string();
  if (name == "appConfig") return (fs::path(g_get_user_config_dir()) / app).string();
  if (name == "appLog") return (fs::path(g_get_user_data_dir()) / app / "logs").string();
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "documents") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "downloads") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "music") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "pictures") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "videos") return special(G_USER_DIRECTORY_VIDEOS);
  return {};
}

}  // namespace

// Registers the path operations. appIdentifier is copied into the only handler that needs it.
void add_path_operations(CommandRouter& router, const std::string& appIdentifier) {
  router.add_checked(
      "path.resolve_directory", [appId = appIdentifier](Invocation& call) -> Result<json> {
        std::string name, rest;
        if (!text_arg(call, "directory", name))
          return make_error("resolve_directory needs a directory name");
        // Refused before the lookup: whether the user has such a
        // directory is itself something those pages do not learn.
        if (auto allowed = check_directory_for_page(name, call.source.appPage); !allowed)
          return allowed.error();
        std::string base = base_directory(name, appId);
        // An empty result covers both an unknown name and an unset special directory. Both give
        // the same error.
        if (base.empty()) return make_error("unknown base directory: " + name);
        // An empty or missing "path" returns the base as it is. Otherwise the result is joined and
        // normalized, so base /home/u with "a/../b" gives /home/u/b; an absolute "path" replaces
        // the base entirely.
        if (text_arg(call, "path", rest) && !rest.empty())
          base = (fs::path(base) / rest).lexically_normal().string();
        return json(base);
      });
  router.add_checked("path.resolve", [](Invocation& call) -> Result<json> {
    std::vector<std::string> parts;
    if (!list_arg(call, parts)) return make_error("resolve needs a list of texts `paths`");
    // A failing current_path(ec) yields an empty path instead of throwing. That empty text is what
    // resolve_path_for_page then receives.
    std::error_code ec;
    auto resolved =
        resolve_path_for_page(parts, fs::current_path(ec).string(), call.source.appPage);
    if (!resolved) return resolved.error();
    return json(*resolved);
  });
  router.add_checked("path.normalize", [](Invocation& call) -> Result<json> {
    std::string p;
    if (!text_arg(call, "path", p)) return make_error("normalize needs a text `path`");
    // Purely lexical: "a/./b/../c" becomes "a/c", and an empty path becomes ".".
    return json(p.empty() ? std::string(".") : fs::path(p).lexically_normal().string());
  });
  router.add_checked("path.join", [](Invocation& call) -> Result<json> {
    std::vector<std::string> parts;
    if (!list_arg(call, parts)) return make_error("join needs a list of texts `paths`");
    // For example, ["a", "/b", "c"] gives "/b/c", and an empty list gives ".".
    fs::path out;
    for (const std::string& p : parts) out /= p;  // an absolute part restarts, as in resolve
    return json(out.empty() ? std::string(".") : out.lexically_normal().string());
  });
  router.add_checked("path.dirname", [](Invocation& call) -> Result<json> {
    std::string p;
    if (!text_arg(call, "path", p)) return make_error("dirname needs a text `path`");
    // "file.txt" has an empty parent and answers "."; "/a/b" answers "/a".
    fs::path parent = fs::path(p).parent_path();
    return json(parent.empty() ? std::string(".") : parent.string());
  });
  router.add_checked("path.extname", [](Invocation& call) -> Result<json> {
    std::string p;
    if (!text_arg(call, "path", p)) return make_error("extname needs a text `path`");
    // The extension includes its dot and covers only the last suffix: "x.tar.gz" gives ".gz",
    // returned as "gz". A name with no extension is an error rather than an empty answer.
    std::string ext = fs::path(p).extension().string();
    if (ext.empty()) return make_error("the path has no extension");
    return json(ext.substr(1));
  });
  router.add_checked("path.basename", [](Invocation& call) -> Result<json> {
    std::string p, ext;
    if (!text_arg(call, "path", p)) return make_error("basename needs a text `path`");
    // The suffix is stripped only when the name is strictly longer than it. So "a.txt" with ext
    // ".txt" gives "a", but ".txt" with ext ".txt" is returned unchanged.
    std::string base = fs::path(p).filename().string();
    if (text_arg(call, "ext", ext) && !ext.empty() && base.size() > ext.size() &&
        base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
      base.resize(base.size() - ext.size());
    return json(base);
  });
  router.add_checked("path.is_absolute", [](Invocation& call) -> Result<json> {
    std::string p;
    if (!text_arg(call, "path", p)) return make_error("is_absolute needs a text `path`");
    // A lexical test only; the file system is not consulted.
    return json(fs::path(p).is_absolute());
  });
}

}  // namespace deskshell::gtk
