#include "gpu_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace deskshell::gtk {

namespace {

// Render nodes are numbered from 128 (the kernel reserves 128..191).
constexpr int kFirstRenderNode = 128;
constexpr int kLastRenderNode = 191;

std::string driver_of(int node) {
  std::error_code ec;
  auto link = std::filesystem::read_symlink(
      "/sys/class/drm/renderD" + std::to_string(node) + "/device/driver", ec);
  return ec ? std::string() : link.filename().string();
}

}  // namespace

GpuProbe probe_gpu() noexcept {
  GpuProbe probe;
  try {
    std::string firstSoftware;
    for (int node = kFirstRenderNode; node <= kLastRenderNode; ++node) {
      std::string path = "/dev/dri/renderD" + std::to_string(node);
      int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      ::close(fd);
      std::string driver = driver_of(node);
      // A hardware node anywhere wins over virtual ones listed before it.
      if (!is_software_render_driver(driver)) return {true, driver};
      if (firstSoftware.empty()) firstSoftware = driver;
    }
    if (!firstSoftware.empty()) probe = {true, firstSoftware};
  } catch (...) {
    // An allocation failure here only means we cannot tell: keep "no GPU".
  }
  return probe;
}

}  // namespace deskshell::gtk
