// Drops on a shell window. The engine is never a drop target: left to
// itself it loads a dropped file or link in place of the shell page. The
// window takes the drop instead, reads the uri-list and tells the page
// through its event listeners (enter, over, drop with the local paths,
// leave).
#include <deskshell/drop_payload.hpp>
#include <memory>

#include "window_features.hpp"

namespace deskshell::gtk {
namespace {

enum TargetInfo : guint { kUriList = 0, kText = 1 };

struct DropBinding {
  WebKitWebView* view;
  PageEventSink emit;
  DragSession session;
  guint pendingLeave = 0;  // idle source of a leave GTK sent before a drop
  bool dropping = false;
  double dropX = 0, dropY = 0;

  ~DropBinding() {
    if (pendingLeave) g_source_remove(pendingLeave);
  }
};

// Through GLib's log (domain "deskshell"): standard error, or the journal
// when standard error is the journal.
void log_line(const std::string& text) {
  g_message("%s", text.c_str());
}

void send(DropBinding& b, const std::vector<DragSession::PageEvent>& events) {
  for (const auto& e : events) b.emit(e.name, e.payload);
}

// Window coordinates to the page's CSS pixels.
void page_position(DropBinding& b, GtkWidget* window, int x, int y, double* px, double* py) {
  int vx = x, vy = y;
  gtk_widget_translate_coordinates(window, GTK_WIDGET(b.view), x, y, &vx, &vy);
  const double zoom = webkit_web_view_get_zoom_level(b.view);
  *px = zoom > 0 ? vx / zoom : vx;
  *py = zoom > 0 ? vy / zoom : vy;
}

GdkAtom usable_target(GtkWidget* window, GdkDragContext* context) {
  return gtk_drag_dest_find_target(window, context, nullptr);
}

gboolean on_motion(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time,
                   DropBinding* b) noexcept {
  if (usable_target(window, context) == GDK_NONE) {
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
  }
  if (b->pendingLeave) {
    g_source_remove(b->pendingLeave);
    b->pendingLeave = 0;
  }
  double px = 0, py = 0;
  page_position(*b, window, x, y, &px, &py);
  send(*b, b->session.motion(px, py));
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  gdk_drag_status(context, (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY : GDK_ACTION_LINK, time);
  return TRUE;
}

gboolean leave_later(gpointer data) noexcept {
  auto* b = static_cast<DropBinding*>(data);
  b->pendingLeave = 0;
  if (!b->dropping) send(*b, b->session.leave());
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, DropBinding* b) noexcept {
  // GTK also sends a leave right before a drop; only a leave that no drop
  // follows reaches the page.
  if (!b->pendingLeave) b->pendingLeave = g_idle_add(leave_later, b);
}

gboolean on_drop(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time,
                 DropBinding* b) noexcept {
  const GdkAtom target = usable_target(window, context);
  if (target == GDK_NONE) {
    log_line("drop refused: it offers no uri-list or text");
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  b->dropping = true;
  page_position(*b, window, x, y, &b->dropX, &b->dropY);
  gtk_drag_get_data(window, context, target, time);
  return TRUE;
}

void deliver(DropBinding& b, GdkDragContext* context, GtkSelectionData* selection, guint info,
             guint time);

void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
             guint info, guint time, DropBinding* b) noexcept {
  if (!b->dropping) return;  // data nobody asked for
  b->dropping = false;
  try {
    deliver(*b, context, selection, info, time);
  } catch (const std::exception& e) {
    log_line(std::string("drop refused: ") + e.what());
    gtk_drag_finish(context, FALSE, FALSE, time);
  }
}

void deliver(DropBinding& b, GdkDragContext* context, GtkSelectionData* selection, guint info,
             guint time) {
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
  Result<DroppedItems> items = make_error("drop refused: the drag source sent no data");
  if (bytes && length >= 0) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), std::size_t(length));
    items = info == kUriList ? read_dropped_uri_list(text) : read_dropped_text(text);
  }
  if (items) {
    // One line per item left out, up to a point: a drop of thousands of
    // bad names must not flood the log.
    constexpr std::size_t kMaxLines = 20;
    const auto& skipped = items->skipped;
    for (std::size_t i = 0; i < skipped.size() && i < kMaxLines; ++i)
      log_line("drop: " + skipped[i]);
    if (skipped.size() > kMaxLines)
      log_line("drop: left out " + std::to_string(skipped.size() - kMaxLines) + " more items");
  } else {
    log_line(items.error().message);
  }
  send(b, b.session.drop(items, b.dropX, b.dropY));
  gtk_drag_finish(context, items.ok(), FALSE, time);
}

}  // namespace

void connect_drops(GtkWindow* window, WebKitWebView* view, bool handleDrops, PageEventSink emit) {
  // The engine is never a drop target, whatever the setting.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  if (!handleDrops) return;  // no target anywhere: GTK refuses every drop

  GtkWidget* widget = GTK_WIDGET(window);
  gtk_drag_dest_set(widget, GtkDestDefaults(0), nullptr, 0,
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE));
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, kUriList);
  gtk_target_list_add_text_targets(targets, kText);
  gtk_drag_dest_set_target_list(widget, targets);
  gtk_target_list_unref(targets);

  auto binding = std::make_unique<DropBinding>(view, std::move(emit));
  DropBinding* b = binding.get();
  connect_signal(widget, "drag-motion", on_motion, b);
  connect_signal(widget, "drag-leave", on_leave, b);
  connect_signal(widget, "drag-drop", on_drop, b);
  // The last connection owns the binding: it goes with the window.
  connect_signal(widget, "drag-data-received", on_data, std::move(binding));
}

}  // namespace deskshell::gtk
