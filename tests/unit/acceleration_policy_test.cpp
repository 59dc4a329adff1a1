/*
 * Checks choose_acceleration_policy against a table of forced settings and GPU probes. With no
 * setting, or "auto", the probe decides. "on" and "off" force the choice. Any other text, matched
 * case-sensitively so "ON" counts too, is named in the reason and ignored, and the probe decides
 * as if unset.
 */
#include "deskshell/acceleration_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using deskshell::AccelerationPolicy;
using deskshell::choose_acceleration_policy;
using deskshell::GpuProbe;

TEST(AccelerationPolicy, FollowsTheMachineUnlessTheUserForcesAChoice) {
  const GpuProbe none{};
  const GpuProbe gpu{true, "i915"};
  // A render node whose driver is vgem counts as a software device, so it gets Never, just as no
  // GPU at all does.
  const GpuProbe virtualOnly{true, "vgem"};
  // An empty driver name still counts as a real GPU; the reason then only says a GPU was found.
  const GpuProbe unknownDriver{true, ""};
  struct Case {
    std::optional<std::string_view> forced;
    GpuProbe probe;
    AccelerationPolicy expected;
    std::string_view reasonHas;
  } cases[] = {
      {std::nullopt, none, AccelerationPolicy::Never, "no GPU render node"},
      {std::nullopt, gpu, AccelerationPolicy::EngineDefault, "i915"},
      {std::nullopt, virtualOnly, AccelerationPolicy::Never, "software device vgem"},
      {std::nullopt, unknownDriver, AccelerationPolicy::EngineDefault, "GPU found"},
      {"", none, AccelerationPolicy::Never, "no GPU"},
      {"auto", gpu, AccelerationPolicy::EngineDefault, "GPU found"},
      {"on", none, AccelerationPolicy::EngineDefault, "forced on"},
      {"off", gpu, AccelerationPolicy::Never, "forced off"},
      {"ON", gpu, AccelerationPolicy::EngineDefault, "unknown setting \"ON\" ignored"},
      {"yes please", none, AccelerationPolicy::Never, "unknown setting"},
  };
  // Each case checks the policy and that the reason contains the expected fragment; a failure
  // prints the setting ("(unset)" when absent) and the driver.
  for (const auto& c : cases) {
    auto choice = choose_acceleration_policy(c.forced, c.probe);
    EXPECT_EQ(choice.policy, c.expected) << c.forced.value_or("(unset)") << " " << c.probe.driver;
    EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
  }
}
