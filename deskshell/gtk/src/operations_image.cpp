// The image module. Pictures are held by the native side as RGBA and reached
// by resource id. image.rgba answers the pixels as base64 text (RGBA, rows
// top to bottom), a third smaller than a JSON array of numbers.
//
// image.from_path reads only files inside the application's own data, cache
// and config directories: pages from the network may call it, and must not
// be able to read the user's other files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deskshell/image_resource.hpp>
#include <deskshell/path_within.hpp>
#include <filesystem>

#include "image_pixbuf.hpp"
#include "page_resources.hpp"
#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> app_directories(const std::string& appId) {
  std::vector<std::string> dirs;
  if (appId.empty()) return dirs;
  for (const char* base : {g_get_user_data_dir(), g_get_user_cache_dir(), g_get_user_config_dir()})
    dirs.push_back((fs::path(base) / appId).lexically_normal().string());
  return dirs;
}

std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

Result<Bytes> read_app_file(const std::string& appId, const std::string& requested) {
  const std::string refusal =
      "image.from_path: only files inside the application's data, cache and config directories "
      "may be read";
  if (requested.empty() || requested.front() != '/' || requested.find('\0') != std::string::npos)
    return make_error("image.from_path: `path` must be an absolute path");
  const std::vector<std::string> dirs = app_directories(appId);
  // A lexical check first, so that nothing outside is even looked up (no
  // page learns whether some file of the user exists).
  const std::string lexical = fs::path(requested).lexically_normal().string();
  bool inside = false;
  for (const std::string& d : dirs) inside = inside || path_within(lexical, d);
  if (!inside) return make_error(refusal);
  // Then on the real path, so symbolic links cannot lead out.
  const std::string real = resolved(requested);
  if (real.empty())
    return make_error("image.from_path: cannot open the file: " + std::string(g_strerror(errno)));
  inside = false;
  for (const std::string& d : dirs) {
    const std::string realDir = resolved(d);
    inside = inside || (!realDir.empty() && path_within(real, realDir));
  }
  if (!inside) return make_error(refusal);
  const int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return make_error("image.from_path: cannot open the file: " + std::string(g_strerror(errno)));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return make_error("image.from_path: not a regular file");
  }
  if (std::uint64_t(st.st_size) > kMaxEncodedImageBytes) {
    close(fd);
    return make_error("image.from_path: the file is too large: the limit is " +
                      std::to_string(kMaxEncodedImageBytes) + " bytes");
  }
  Bytes data(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  close(fd);
  data.resize(got);
  return data;
}

Result<json> created(ResourceTable& resources, const Invocation& call,
                     Result<std::shared_ptr<ImageResource>> image) {
  if (!image) {
    const std::string& m = image.error().message;
    return make_error(m.rfind(call.command, 0) == 0 ? m : call.command + ": " + m);
  }
  auto id = store_resource(resources, call, std::move(image).value());
  if (!id) return id.error();
  return json(*id);
}

}  // namespace

void add_image_operations(CommandRouter& router, ResourceTable& resources,
                          const std::string& appIdentifier) {
  router.add_checked("image.new", [&resources](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    return created(resources, call, image_from_args(*args));
  });
  router.add_checked("image.from_bytes", [&resources](Invocation& call) -> Result<json> {
    auto bytes = encoded_image_from_call(call);
    if (!bytes) return bytes.error();
    return created(resources, call, decode_image(*bytes));
  });
  router.add_checked("image.from_path",
                     [&resources, appIdentifier](Invocation& call) -> Result<json> {
                       auto args = PageArgs::of(call);
                       if (!args) return args.error();
                       auto path = args->text("path", PATH_MAX);
                       if (!path) return path.error();
                       auto data = read_app_file(appIdentifier, *path);
                       if (!data) return data.error();
                       return created(resources, call, decode_image(*data));
                     });
  router.add_checked("image.rgba", [&resources](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto image = resource_arg<ImageResource>(resources, call, *args);
    if (!image) return image.error();
    return json(encode_base64((*image)->rgba().data(), (*image)->rgba().size()));
  });
  router.add_checked("image.size", [&resources](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto image = resource_arg<ImageResource>(resources, call, *args);
    if (!image) return image.error();
    return json{{"width", (*image)->width()}, {"height", (*image)->height()}};
  });
}

}  // namespace deskshell::gtk
