#pragma once
// Tray icons as StatusNotifierItems on the session bus: the picture is sent
// as pixels (no temporary files), and each item registers again whenever a
// StatusNotifierWatcher appears. Every item owns a bus name of its own
// ("org.kde.StatusNotifierItem-<pid>-<n>", n counting from 1), so several
// can live side by side. Changes are announced with the item's New* signals
// and PropertiesChanged, so watchers refresh.
#include <gio/gio.h>

#include <deskshell/result.hpp>
#include <deskshell/rgba_image.hpp>
#include <deskshell/shell_config.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deskshell::gtk {

struct TrayOptions {
  std::string id;
  std::string title;
  std::string tooltip;
  std::optional<RgbaImage> image;  // copied
};

class Tray {
 public:
  enum class Status { Active, Passive, NeedsAttention };

  static Result<std::unique_ptr<Tray>> create(const TraySettings& settings,
                                              const std::optional<RgbaImage>& image);
  static Result<std::unique_ptr<Tray>> create(TrayOptions options);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  const std::string& id() const;
  const std::string& bus_name() const;
  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  void set_icon(const std::optional<RgbaImage>& image);
  void set_status(Status status);
  // Called on a secondary click (and on a primary one when `onPrimary`), with
  // the screen position the host reports; empty removes it.
  void set_menu_opener(std::function<void(int x, int y)> opener, bool onPrimary);

  struct State;

 private:
  explicit Tray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace deskshell::gtk
