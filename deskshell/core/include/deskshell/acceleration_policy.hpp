#pragma once
// Whether web views draw through the engine's accelerated compositing. On a
// machine without a usable GPU the engine composites on a software GL
// renderer, which keeps a core busy for a simple CSS animation and doubles
// the memory of the process tree; drawing without compositing costs a
// fraction of that. With a GPU the engine's own default stays.
#include <optional>
#include <string>
#include <string_view>

namespace deskshell {

enum class AccelerationPolicy {
  EngineDefault,  // the engine decides (accelerated compositing where it can)
  Never,          // no accelerated compositing
};

// What the platform found out about the machine's GPU before the first web
// view exists, cheaply (no GL context is created for it).
struct GpuProbe {
  bool renderNodeOpenable = false;  // a DRM render node this process can open
  std::string driver;               // the kernel driver behind it, when known
};

struct AccelerationChoice {
  AccelerationPolicy policy = AccelerationPolicy::EngineDefault;
  std::string reason;  // one line for the start-up log
};

// `forced` is the user's override ("auto", "on", "off"; empty or absent means
// "auto"). An unknown value is named in the reason and treated as "auto".
AccelerationChoice choose_acceleration_policy(std::optional<std::string_view> forced,
                                              const GpuProbe& probe);

// Kernel drivers that expose a render node without any hardware rendering
// behind it; Mesa falls back to a software renderer on them.
bool is_software_render_driver(std::string_view driver) noexcept;

}  // namespace deskshell
