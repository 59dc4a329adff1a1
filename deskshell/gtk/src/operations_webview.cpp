// The web-view module and the release of page-held resources.
#include "page_resources.hpp"
#include "shell_impl.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

using WebViewOperation = std::function<Result<json>(WindowEntry&)>;

// Registers an operation on the target web view (the `label` argument or
// the caller's).
void add(CommandRouter& router, const WindowRegistry& windows, const char* name,
         WebViewOperation fn) {
  // for_call picks the `label` argument or the caller's own window. When neither names an entry,
  // the operation body never runs.
  router.add_checked(name, [&windows, fn = std::move(fn)](Invocation& call) -> Result<json> {
    WindowEntry* entry = windows.for_call(call);
    if (!entry) return make_error("webview not found");
    return fn(*entry);
  });
}

}  // namespace

void add_webview_operations(CommandRouter& router, const WindowRegistry& windows,
                            ResourceTable& resources) {
  // Each window entry carries one web view, so each item reports the same label twice.
  router.add_checked("webview.get_all", [&windows](Invocation&) -> Result<json> {
    json list = json::array();
    for (const auto& [label, entry] : windows.all())
      list.push_back({{"label", label}, {"windowLabel", label}});
    return list;
  });
  add(router, windows, "webview.position", [](WindowEntry& e) -> Result<json> {
    // The allocation is in logical units and is multiplied by the widget's integer scale factor;
    // at scale 2, an x of 100 is reported as 200.
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(e.webView), &a);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.webView));
    return json{{"x", a.x * s}, {"y", a.y * s}};
  });
  add(router, windows, "webview.size", [](WindowEntry& e) -> Result<json> {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(e.webView), &a);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e.webView));
    return json{{"width", a.width * s}, {"height", a.height * s}};
  });
  add(router, windows, "webview.toggle_devtools", [](WindowEntry& e) -> Result<json> {
    // The inspector is refused unless developer extras are enabled in the web view's settings.
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(e.webView)))
      return make_error("the web inspector is not enabled for this web view");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(e.webView);
    // The inspector has a web view only while it is open, so that state decides between close and
    // show.
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return json(nullptr);
  });
  add(router, windows, "webview.print", [](WindowEntry& e) -> Result<json> {
    // adopt takes over the new operation's reference, which is released when `op` goes out of
    // scope after the dialog call.
    auto op = GObjectRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(e.webView));
    webkit_print_operation_run_dialog(op.get(), e.window);
    return json(nullptr);
  });
  router.add_checked("resources.close", [&resources](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto id = args->rid();
    if (!id) return id.error();
    // A resource can be closed only under the caller's own owner. The table's error is prefixed
    // with the operation name.
    if (auto closed = resources.close(owner_of(call), *id); !closed)
      return make_error("resources.close: " + closed.error().message);
    return json(nullptr);
  });
}

}  // namespace deskshell::gtk
