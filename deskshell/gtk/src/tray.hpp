#pragma once
// The tray icon as a StatusNotifierItem on the session bus: the picture is
// sent as pixels (no temporary files), and the item registers again whenever
// a StatusNotifierWatcher appears.
#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include <deskshell/result.hpp>
#include <deskshell/rgba_image.hpp>
#include <deskshell/shell_config.hpp>

namespace deskshell::gtk {

class Tray {
 public:
  static Result<std::unique_ptr<Tray>> create(const TraySettings& settings, const std::optional<RgbaImage>& image);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  struct State;

 private:
  explicit Tray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace deskshell::gtk
