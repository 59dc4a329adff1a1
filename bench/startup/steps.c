/* Start-up steps of a GTK + WebKitGTK program, timed from outside it: a
 * library loaded with LD_PRELOAD that wraps the toolkit and engine calls both
 * the floor and the shell make on their way to the first paint and writes one
 * line per step ("<ms since exec> <step>") to the file named by STEPS_OUT.
 * STEPS_T0 is the exec time in nanoseconds of CLOCK_REALTIME. Nothing of this
 * is in the shipped program; bench/startup/steps.mjs drives it.
 *
 * The library removes itself from LD_PRELOAD so the engine's web and network
 * processes start as they always do. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static long long t0;
static FILE* out;

static void mark(const char* step) {
  if (!out) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec - t0;
  fprintf(out, "%.1f %s\n", (double)ns / 1e6, step);
  fflush(out);
}

__attribute__((constructor)) static void start(void) {
  const char* t = getenv("STEPS_T0");
  const char* path = getenv("STEPS_OUT");
  t0 = t ? atoll(t) : 0;
  out = path ? fopen(path, "a") : NULL;
  unsetenv("LD_PRELOAD");
  mark("libraries loaded");
}

/* The wrapped function of the next library in the search order. */
#define NEXT(type, name)   \
  static type real_##name; \
  if (!real_##name) real_##name = (type)dlsym(RTLD_NEXT, #name)

typedef void (*gtk_init_fn)(int*, char***);
void gtk_init(int* argc, char*** argv) {
  NEXT(gtk_init_fn, gtk_init);
  real_gtk_init(argc, argv);
  mark("GTK ready");
}

static void after_startup(GApplication* app, gpointer data) {
  (void)app;
  (void)data;
  mark("GTK ready, application start-up done (menus, tray, operations)");
}

typedef int (*run_fn)(GApplication*, int, char**);
int g_application_run(GApplication* app, int argc, char** argv) {
  NEXT(run_fn, g_application_run);
  mark("application runs");
  g_signal_connect(app, "startup", G_CALLBACK(after_startup), NULL);
  return real_g_application_run(app, argc, argv);
}

typedef WebKitWebContext* (*context_fn)(WebKitWebsiteDataManager*);
WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* m) {
  NEXT(context_fn, webkit_web_context_new_with_website_data_manager);
  mark("web context: creation starts");
  WebKitWebContext* context = real_webkit_web_context_new_with_website_data_manager(m);
  mark("web context created");
  return context;
}

typedef GObject* (*new_props_fn)(GType, guint, const char**, const GValue*);
GObject* g_object_new_with_properties(GType type, guint n, const char** names,
                                      const GValue* values) {
  NEXT(new_props_fn, g_object_new_with_properties);
  GObject* object = real_g_object_new_with_properties(type, n, names, values);
  if (strcmp(g_type_name(type), "WebKitWebView") == 0)
    mark("web view created (settings, scripts, handlers)");
  return object;
}

typedef GtkWidget* (*view_fn)(WebKitUserContentManager*);
GtkWidget* webkit_web_view_new_with_user_content_manager(WebKitUserContentManager* m) {
  NEXT(view_fn, webkit_web_view_new_with_user_content_manager);
  GtkWidget* view = real_webkit_web_view_new_with_user_content_manager(m);
  mark("web view created (with the default web context)");
  return view;
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_STARTED) mark("load started (web process up)");
  if (event == WEBKIT_LOAD_COMMITTED) mark("load committed");
  if (event == WEBKIT_LOAD_FINISHED) mark("load finished");
}

typedef void (*load_fn)(WebKitWebView*, const gchar*);
void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  NEXT(load_fn, webkit_web_view_load_uri);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  real_webkit_web_view_load_uri(view, uri);
  mark("load requested (web process launched)");
}

typedef void (*show_fn)(GtkWidget*);
void gtk_widget_show_all(GtkWidget* widget) {
  NEXT(show_fn, gtk_widget_show_all);
  mark("window built");
  real_gtk_widget_show_all(widget);
  mark("window shown");
}

static void on_paint(WebKitUserContentManager* m, WebKitJavascriptResult* r, gpointer data) {
  (void)m;
  (void)r;
  (void)data;
  static int seen;
  if (seen) return;
  seen = 1;
  mark("first paint (first animation frame)");
}

typedef gboolean (*handler_fn)(WebKitUserContentManager*, const gchar*);
gboolean webkit_user_content_manager_register_script_message_handler(WebKitUserContentManager* m,
                                                                     const gchar* name) {
  NEXT(handler_fn, webkit_user_content_manager_register_script_message_handler);
  const gboolean ok = real_webkit_user_content_manager_register_script_message_handler(m, name);
  /* The floor's and the shell's first-paint reporters. */
  if (strcmp(name, "paint") == 0 || strcmp(name, "deskshellFirstPaint") == 0) {
    char signal[128];
    snprintf(signal, sizeof signal, "script-message-received::%s", name);
    g_signal_connect(m, signal, G_CALLBACK(on_paint), NULL);
  }
  return ok;
}
