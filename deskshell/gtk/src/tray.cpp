/*
 * Publishes a tray item on the session bus, speaking the StatusNotifierItem interface over a
 * connection of its own. create builds a State, parses the interface description, picks a bus name
 * from the process id and a counter, and starts an asynchronous connection. When the connection
 * arrives, on_connected exports the object and claims the name; once the name is held, the code
 * watches for the watcher and registers the item with it each time it appears. Setters change the
 * State and announce the change only while the object is exported. The destructor cancels the
 * pending work and leaves the bus in order.
 */
#include "tray.hpp"

#include <unistd.h>

#include <algorithm>
#include <deskshell/pixel_convert.hpp>
#include <vector>

#include "webkit_handles.hpp"

namespace deskshell::gtk {
namespace {

// The watcher's bus name, its object path, and the fixed path where hosts look for each item.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";

// One interface only, so on_connected can export interfaces[0]. Every property is read-only.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// One icon size; argb holds the bytes rgba_to_argb32_be produced for it.
struct Pixmap {
  int width;
  int height;
  std::vector<std::uint8_t> argb;
};

}  // namespace

// Every bus callback gets a raw pointer to this State as user data, so it must stay at one address
// until the destructor has cancelled and unregistered them.
struct Tray::State {
  std::string id;
  std::string title;
  std::string tooltip;
  std::vector<Pixmap> pixmaps;
  Tray::Status status = Tray::Status::Active;
  std::function<void(int, int)> menuOpener;
  bool menuOnPrimary = false;
  std::string busName;
  GObjectRef<GDBusConnection> connection;
  DBusNodeInfoPtr node;
  guint ownerId = 0;
  guint watchId = 0;
  guint registrationId = 0;
  GObjectRef<GCancellable> cancellable;
};

namespace {

// Any value other than Passive and NeedsAttention is reported as Active.
const char* status_text(Tray::Status status) {
  switch (status) {
    case Tray::Status::Passive:
      return "Passive";
    case Tray::Status::NeedsAttention:
      return "NeedsAttention";
    default:
      return "Active";
  }
}

// No image, an inconsistent one, or a zero dimension gives no pixmaps at all. For a 256×128 image
// the extra copy is 256*32/128 = 64 wide, so 64×32. std::max keeps a very narrow image such as
// 1×1000 at width 1 instead of 0.
std::vector<Pixmap> pixmaps_of(const std::optional<RgbaImage>& image) {
  std::vector<Pixmap> out;
  if (!image || !image->consistent() || !image->pixelWidth || !image->pixelHeight) return out;
  out.push_back({int(image->pixelWidth), int(image->pixelHeight), rgba_to_argb32_be(*image)});
  // Panels draw tray icons small; a 32-pixel-high copy spares them
  // scaling a large picture on every repaint.
  if (image->pixelHeight != 32) {
    const std::uint32_t w = std::max<std::uint32_t>(1, image->pixelWidth * 32 / image->pixelHeight);
    std::vector<std::uint8_t> scaled = scale_rgba(*image, w, 32);
    RgbaImage small{scaled, w, 32};
    out.push_back({int(w), 32, rgba_to_argb32_be(small)});
  }
  return out;
}

// An empty list produces an empty array.
GVariant* pixmap_array(const std::vector<Pixmap>& pixmaps) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  for (const Pixmap& p : pixmaps) {
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&b);
}

// The tooltip tuple is icon name, icon pixmaps, title, and text; only the text slot carries the
// stored tooltip. ItemIsMenu is true only while an opener is set for the primary click. An unknown
// name returns nullptr.
GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* name, GError**, gpointer data) noexcept {
  auto* s = static_cast<Tray::State*>(data);
  const std::string p = name;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string(s->id.c_str());
  if (p == "Title") return g_variant_new_string(s->title.c_str());
  if (p == "Status") return g_variant_new_string(status_text(s->status));
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconName") return g_variant_new_string("");
  if (p == "IconPixmap") return pixmap_array(s->pixmaps);
  if (p == "ToolTip") {
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
    return g_variant_new("(sa(iiay)ss)", "", &none, s->tooltip.c_str(), "");
  }
  if (p == "ItemIsMenu") return g_variant_new_boolean(s->menuOpener && s->menuOnPrimary);
  if (p == "Menu") return g_variant_new_object_path("/NO_DBUSMENU");
  return nullptr;
}

// ContextMenu opens the menu whenever an opener exists, and Activate only when it was set for the
// primary click. SecondaryActivate and Scroll do nothing. Every call is answered with an empty
// reply.
void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept {
  auto* s = static_cast<Tray::State*>(data);
  const std::string m = method;
  // Without a menu a click has no visible effect.
  if (s->menuOpener && (m == "ContextMenu" || (m == "Activate" && s->menuOnPrimary))) {
    gint x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Without the copy, an opener that calls set_menu_opener would destroy the std::function while
    // it is still running.
    auto opener = s->menuOpener;  // the opener may replace the menu
    opener(x, y);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// There is no set-property handler, matching the read-only properties.
const GDBusInterfaceVTable kVTable = {call_method, get_property, nullptr, {}};

// Fire-and-forget: no reply is read, and destroying the tray cancels the call through the shared
// cancellable.
void register_with_watcher(Tray::State* s) {
  if (!s->connection) return;
  g_dbus_connection_call(s->connection.get(), kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", s->busName.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, s->cancellable.get(), nullptr,
                         nullptr);
}

// Tells watchers what changed: the item's own signal, then the standard
// PropertiesChanged for hosts that follow that instead.
// Takes the (floating) `signalArgs` and `value`; they are dropped unsent
// while the item is off the bus.
void announce(Tray::State* s, const char* signal, GVariant* signalArgs, const char* property,
              GVariant* value) {
  const VariantRef args(signalArgs), changedValue(value);
  // Nothing is sent before on_connected has exported the object.
  if (!s->connection || !s->registrationId) return;
  g_dbus_connection_emit_signal(s->connection.get(), nullptr, kItemPath,
                                "org.kde.StatusNotifierItem", signal, args.get(), nullptr);
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", property, changedValue.get());
  // The invalidated-properties list is passed as nullptr, which GVariant turns into an empty
  // string array.
  g_dbus_connection_emit_signal(
      s->connection.get(), nullptr, kItemPath, "org.freedesktop.DBus.Properties",
      "PropertiesChanged",
      g_variant_new("(sa{sv}as)", "org.kde.StatusNotifierItem", &changed, nullptr), nullptr);
}

// Called when the watcher name first has an owner and again for each new owner, so a restarted
// watcher learns of the item again.
void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) noexcept {
  register_with_watcher(static_cast<Tray::State*>(data));
}

// The watch is made only once, even if the name is acquired again later.
void on_name_acquired(GDBusConnection* connection, const gchar*, gpointer data) noexcept {
  auto* s = static_cast<Tray::State*>(data);
  // Watch only once the name is ours, so the watcher can reach the item.
  if (!s->watchId)
    s->watchId =
        g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, nullptr, s, nullptr);
}

// Each item has a bus connection of its own: hosts find an item's object at
// the fixed path /StatusNotifierItem under its name, and see it leave when
// its connection closes.
void on_connected(GObject*, GAsyncResult* result, gpointer data) noexcept {
  GErrorPtr error;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, error.out());
  // A failed or cancelled connection leaves the item off the bus; the tray still works locally.
  if (!connection) return;  // cancelled (the item is gone) or no session bus: stay off the bus
  auto* s = static_cast<Tray::State*>(data);
  s->connection = GObjectRef<GDBusConnection>::adopt(connection);
  // The object is exported before the name is requested, so it already exists when hosts see the
  // name.
  s->registrationId = g_dbus_connection_register_object(
      connection, kItemPath, s->node.get()->interfaces[0], &kVTable, s, nullptr, nullptr);
  s->ownerId =
      g_bus_own_name_on_connection(connection, s->busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   on_name_acquired, nullptr, s, nullptr);
}

}  // namespace

// Missing settings become id "main" and an empty title and tooltip.
Result<std::unique_ptr<Tray>> Tray::create(const TraySettings& settings,
                                           const std::optional<RgbaImage>& image) {
  return create(TrayOptions{settings.trayId.value_or("main"), settings.trayText.value_or(""),
                            settings.hoverText.value_or(""), image});
}

Result<std::unique_ptr<Tray>> Tray::create(TrayOptions options) {
  // The counter is shared across the process, so a second tray in process 4242 gets the name
  // ending in "-4242-2".
  static unsigned serial = 0;
  auto s = std::make_unique<State>();
  s->id = std::move(options.id);
  s->title = std::move(options.title);
  s->tooltip = std::move(options.tooltip);
  s->pixmaps = pixmaps_of(options.image);
  GErrorPtr error;
  s->node.reset(g_dbus_node_info_new_for_xml(kIntrospection, error.out()));
  if (!s->node) return make_error(std::string("tray icon: ") + error.get()->message);
  s->busName =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  s->cancellable = GObjectRef<GCancellable>::adopt(g_cancellable_new());
  // Without a session bus address no connection is attempted, and the tray is still returned.
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (address)
    g_dbus_connection_new_for_address(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, s->cancellable.get(), on_connected, s.get());
  // The heap State moves into the Tray unchanged, so the pointer already given to on_connected
  // stays valid.
  return std::unique_ptr<Tray>(new Tray(std::move(s)));
}

const std::string& Tray::id() const {
  return state_->id;
}
const std::string& Tray::bus_name() const {
  return state_->busName;
}

void Tray::set_title(std::string title) {
  state_->title = std::move(title);
  announce(state_.get(), "NewTitle", nullptr, "Title", g_variant_new_string(state_->title.c_str()));
}

void Tray::set_tooltip(std::string tooltip) {
  state_->tooltip = std::move(tooltip);
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
  announce(state_.get(), "NewToolTip", nullptr, "ToolTip",
           g_variant_new("(sa(iiay)ss)", "", &none, state_->tooltip.c_str(), ""));
}

void Tray::set_icon(const std::optional<RgbaImage>& image) {
  state_->pixmaps = pixmaps_of(image);
  announce(state_.get(), "NewIcon", nullptr, "IconPixmap", pixmap_array(state_->pixmaps));
}

void Tray::set_status(Status status) {
  state_->status = status;
  announce(state_.get(), "NewStatus", g_variant_new("(s)", status_text(status)), "Status",
           g_variant_new_string(status_text(status)));
}

// Nothing is announced; hosts read ItemIsMenu and dispatch clicks from the current values.
void Tray::set_menu_opener(std::function<void(int x, int y)> opener, bool onPrimary) {
  state_->menuOpener = std::move(opener);
  state_->menuOnPrimary = onPrimary;
}

Tray::Tray(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Cancelling first stops a pending connection from reaching on_connected. The flush before closing
// lets queued signals and the name release reach the bus, so hosts see the item leave.
Tray::~Tray() {
  // Leave the bus in order; the handles themselves are released by State.
  State* s = state_.get();
  g_cancellable_cancel(s->cancellable.get());
  if (s->watchId) g_bus_unwatch_name(s->watchId);
  if (s->connection && s->registrationId)
    g_dbus_connection_unregister_object(s->connection.get(), s->registrationId);
  if (s->ownerId) g_bus_unown_name(s->ownerId);
  if (s->connection) {
    g_dbus_connection_flush_sync(s->connection.get(), nullptr, nullptr);
    g_dbus_connection_close_sync(s->connection.get(), nullptr, nullptr);
  }
}

}  // namespace deskshell::gtk
