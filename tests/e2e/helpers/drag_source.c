// A real GTK drag source for the drop tests: a small undecorated window at a
// given screen position that offers the bytes of a file as text/uri-list
// (and, for a single line, as plain text too, as browsers do for links).
// The test moves the pointer with xdotool from this window onto the app.
//
//   zorva-e2e-drag-source URI_LIST_FILE X Y
//
// Prints "ready" once the window is on screen, "drag-failed <result>" when
// the target refused a drag, and "drag-end" when a drag finished; exits when
// its window is closed or on SIGTERM.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar* uri_list;
static gsize uri_list_length;

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                             guint info, guint time, gpointer user_data) {
  (void)widget, (void)context, (void)time, (void)user_data;
  if (info == 0) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)uri_list,
                           (gint)uri_list_length);
  } else {
    gtk_selection_data_set_text(data, uri_list, (gint)uri_list_length);
  }
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  puts("drag-end");
  fflush(stdout);
}

static gboolean on_drag_failed(GtkWidget* widget, GdkDragContext* context, GtkDragResult result,
                               gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  printf("drag-failed %d\n", (int)result);
  fflush(stdout);
  return FALSE;
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer user_data) {
  (void)widget, (void)event, (void)user_data;
  puts("ready");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    fprintf(stderr, "usage: %s URI_LIST_FILE X Y\n", argv[0]);
    return 2;
  }
  GError* error = NULL;
  if (!g_file_get_contents(argv[1], &uri_list, &uri_list_length, &error)) {
    fprintf(stderr, "%s\n", error->message);
    return 2;
  }
  // One line (a trailing line end aside): offer it as plain text as well.
  gsize body = uri_list_length;
  while (body > 0 && (uri_list[body - 1] == '\n' || uri_list[body - 1] == '\r')) --body;
  const gboolean single_line = memchr(uri_list, '\n', body) == NULL;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "zorva-e2e-drag-source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);

  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  GtkTargetList* targets = gtk_target_list_new(NULL, 0);
  gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
  if (single_line) gtk_target_list_add_text_targets(targets, 1);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY | GDK_ACTION_LINK);
  gtk_drag_source_set_target_list(box, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(box, "drag-failed", G_CALLBACK(on_drag_failed), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(uri_list);
  return 0;
}
