#pragma once
// A cheap look at the machine's GPU before the first web view exists: which
// DRM render node this process can open, and its kernel driver. Creating a GL
// context to ask for the renderer would cost start-up time on every run.
#include "deskshell/acceleration_policy.hpp"

namespace deskshell::gtk {

GpuProbe probe_gpu() noexcept;

}  // namespace deskshell::gtk
