/* The floor for start-up measurements: the smallest GTK + WebKitGTK program
 * that shows one page. It loads the page given as a data: URI in its first
 * argument and prints "first-paint" on the page's first animation frame,
 * exactly as the shell does in test builds. Quits on its window's close. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_paint(WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer data) {
  (void)m;
  (void)r;
  (void)data;
  static int reported = 0;
  if (reported) return;
  reported = 1;
  fputs("first-paint\n", stdout);
  fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: startup-floor <data: URI>\n", stderr);
    return 2;
  }
  gtk_init(NULL, NULL);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      "requestAnimationFrame(function () { window.webkit.messageHandlers.paint.postMessage(''); "
      "});",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL,
      NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "paint");
  g_signal_connect(content, "script-message-received::paint", G_CALLBACK(on_paint), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
