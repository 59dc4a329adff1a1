#pragma once
// Owners for the WebKitGTK, GIO and GTK handles the backend holds that are
// not GObjects (boxed types with ref/unref or free functions).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "deskshell/gtk/handles.hpp"

namespace deskshell::gtk {

using UserScriptPtr = GOwned<WebKitUserScript, webkit_user_script_unref>;
using ScriptReplyPtr = GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using ApplicationInfoPtr = GOwned<WebKitApplicationInfo, webkit_application_info_unref>;
using ProxySettingsPtr = GOwned<WebKitNetworkProxySettings, webkit_network_proxy_settings_free>;
using DBusNodeInfoPtr = GOwned<GDBusNodeInfo, g_dbus_node_info_unref>;

// Owns a GVariant, sinking a floating reference on adoption.
inline void free_variant(GVariant* v) {
  g_variant_unref(v);
}
class VariantRef : public GOwned<GVariant, free_variant> {
 public:
  explicit VariantRef(GVariant* v) noexcept : GOwned(v ? g_variant_ref_sink(v) : nullptr) {}
};

}  // namespace deskshell::gtk
