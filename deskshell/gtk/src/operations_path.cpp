// The path module: base directories and lexical path operations. Nothing
// here touches the file system beyond reading the current directory. Pages
// that are not the application's own learn only the application's own
// directories (deskshell/path_policy.hpp).
#include <deskshell/path_policy.hpp>
#include <filesystem>

#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const json* object_args(const Invocation& call) {
  const auto* args = std::get_if<json>(&call.args);
  return args && args->is_object() ? args : nullptr;
}

bool text_arg(const Invocation& call, const char* key, std::string& out) {
  const json* args = object_args(call);
  if (!args) return false;
  auto it = args->find(key);
  if (it == args->end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool list_arg(const Invocation& call, std::vector<std::string>& out) {
  const json* args = object_args(call);
  if (!args) return false;
  auto it = args->find("paths");
  if (it == args->end() || !it->is_array()) return false;
  for (const json& p : *it) {
    if (!p.is_string()) return false;
    out.push_back(p.get<std::string>());
  }
  return true;
}

std::string base_directory(const std::string& name, const std::string& appId) {
  auto special = [](GUserDirectory d) {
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

void add_path_operations(Shell& shell, CommandRouter& router) {
  const std::string appId = shell.context().config.appIdentifier;
  router.add_operation("path.resolve_directory", [appId](Invocation& call, const Scopes&) {
    std::string name, rest;
    if (!text_arg(call, "directory", name))
      return call.reply.reject("resolve_directory needs a directory name");
    // Refused before the lookup: whether the user has such a directory is
    // itself something those pages do not learn.
    if (auto allowed = check_directory_for_page(name, call.source.appPage); !allowed)
      return call.reply.reject(allowed.error().message);
    std::string base = base_directory(name, appId);
    if (base.empty()) return call.reply.reject("unknown base directory: " + name);
    if (text_arg(call, "path", rest) && !rest.empty())
      base = (fs::path(base) / rest).lexically_normal().string();
    call.reply.resolve(base);
  });
  router.add_operation("path.resolve", [](Invocation& call, const Scopes&) {
    std::vector<std::string> parts;
    if (!list_arg(call, parts)) return call.reply.reject("resolve needs a list of texts `paths`");
    std::error_code ec;
    auto resolved =
        resolve_path_for_page(parts, fs::current_path(ec).string(), call.source.appPage);
    if (!resolved) return call.reply.reject(resolved.error().message);
    call.reply.resolve(*resolved);
  });
  router.add_operation("path.normalize", [](Invocation& call, const Scopes&) {
    std::string p;
    if (!text_arg(call, "path", p)) return call.reply.reject("normalize needs a text `path`");
    call.reply.resolve(p.empty() ? std::string(".") : fs::path(p).lexically_normal().string());
  });
  router.add_operation("path.join", [](Invocation& call, const Scopes&) {
    std::vector<std::string> parts;
    if (!list_arg(call, parts)) return call.reply.reject("join needs a list of texts `paths`");
    fs::path out;
    for (const std::string& p : parts) out /= p;  // an absolute part restarts, as in resolve
    call.reply.resolve(out.empty() ? std::string(".") : out.lexically_normal().string());
  });
  router.add_operation("path.dirname", [](Invocation& call, const Scopes&) {
    std::string p;
    if (!text_arg(call, "path", p)) return call.reply.reject("dirname needs a text `path`");
    fs::path parent = fs::path(p).parent_path();
    call.reply.resolve(parent.empty() ? std::string(".") : parent.string());
  });
  router.add_operation("path.extname", [](Invocation& call, const Scopes&) {
    std::string p;
    if (!text_arg(call, "path", p)) return call.reply.reject("extname needs a text `path`");
    std::string ext = fs::path(p).extension().string();
    if (ext.empty()) return call.reply.reject("the path has no extension");
    call.reply.resolve(ext.substr(1));
  });
  router.add_operation("path.basename", [](Invocation& call, const Scopes&) {
    std::string p, ext;
    if (!text_arg(call, "path", p)) return call.reply.reject("basename needs a text `path`");
    std::string base = fs::path(p).filename().string();
    if (text_arg(call, "ext", ext) && !ext.empty() && base.size() > ext.size() &&
        base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
      base.resize(base.size() - ext.size());
    call.reply.resolve(base);
  });
  router.add_operation("path.is_absolute", [](Invocation& call, const Scopes&) {
    std::string p;
    if (!text_arg(call, "path", p)) return call.reply.reject("is_absolute needs a text `path`");
    call.reply.resolve(fs::path(p).is_absolute());
  });
}

}  // namespace deskshell::gtk
