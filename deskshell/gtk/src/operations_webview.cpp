// The web-view module and the release of page-held resources.
#include "page_resources.hpp"

namespace deskshell::gtk {
namespace {

using json = nlohmann::json;

WindowEntry* target(Shell& shell, const Invocation& call) {
  return shell.window_for_call(call);
}

}  // namespace

void add_webview_operations(Shell& shell, CommandRouter& router) {
  router.add_operation("webview.get_all", [&shell](Invocation& call, const Scopes&) {
    json list = json::array();
    for (const auto& [label, entry] : shell.windows())
      list.push_back({{"label", label}, {"windowLabel", label}});
    call.reply.resolve(list);
  });
  router.add_operation("webview.position", [&shell](Invocation& call, const Scopes&) {
    WindowEntry* e = target(shell, call);
    if (!e) return call.reply.reject("webview not found");
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(e->webView), &a);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e->webView));
    call.reply.resolve({{"x", a.x * s}, {"y", a.y * s}});
  });
  router.add_operation("webview.size", [&shell](Invocation& call, const Scopes&) {
    WindowEntry* e = target(shell, call);
    if (!e) return call.reply.reject("webview not found");
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(e->webView), &a);
    const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e->webView));
    call.reply.resolve({{"width", a.width * s}, {"height", a.height * s}});
  });
  router.add_operation("webview.toggle_devtools", [&shell](Invocation& call, const Scopes&) {
    WindowEntry* e = target(shell, call);
    if (!e) return call.reply.reject("webview not found");
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(e->webView)))
      return call.reply.reject("the web inspector is not enabled for this web view");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(e->webView);
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    call.reply.resolve(nullptr);
  });
  router.add_operation("webview.print", [&shell](Invocation& call, const Scopes&) {
    WindowEntry* e = target(shell, call);
    if (!e) return call.reply.reject("webview not found");
    WebKitPrintOperation* op = webkit_print_operation_new(e->webView);
    webkit_print_operation_run_dialog(op, e->window);
    g_object_unref(op);
    call.reply.resolve(nullptr);
  });
  add_checked(router, "resources.close", [&shell](Invocation& call) -> Result<json> {
    auto args = PageArgs::of(call);
    if (!args) return args.error();
    auto id = args->rid();
    if (!id) return id.error();
    if (auto closed = shell.resources().close(owner_of(call), *id); !closed)
      return make_error("resources.close: " + closed.error().message);
    return json(nullptr);
  });
}

}  // namespace deskshell::gtk
