#include "deskshell/acceleration_policy.hpp"

#include <array>

namespace deskshell {

bool is_software_render_driver(std::string_view driver) noexcept {
  // vgem and vkms are virtual devices for buffer sharing and display tests;
  // a guest without a 3D-capable virtual GPU shows one of them, or none.
  constexpr std::array<std::string_view, 2> software{"vgem", "vkms"};
  for (auto name : software)
    if (driver == name) return true;
  return false;
}

AccelerationChoice choose_acceleration_policy(std::optional<std::string_view> forced,
                                              const GpuProbe& probe) {
  std::string note;
  if (forced && !forced->empty() && *forced != "auto") {
    if (*forced == "on") return {AccelerationPolicy::EngineDefault, "forced on by the user"};
    if (*forced == "off") return {AccelerationPolicy::Never, "forced off by the user"};
    note = "unknown setting \"" + std::string(*forced) + "\" ignored; ";
  }
  if (!probe.renderNodeOpenable)
    return {AccelerationPolicy::Never, note + "no GPU render node can be opened"};
  if (is_software_render_driver(probe.driver))
    return {AccelerationPolicy::Never,
            note + "the only render node is the software device " + probe.driver};
  return {AccelerationPolicy::EngineDefault,
          note + "GPU found" + (probe.driver.empty() ? "" : " (" + probe.driver + ")")};
}

}  // namespace deskshell
