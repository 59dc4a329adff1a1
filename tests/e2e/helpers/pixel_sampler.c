// Samples screen pixels as fast as the X server answers, for the start-up
// colour test: one line per round, "<ms since start> RRGGBB RRGGBB ...", one
// colour per point given, until SECONDS have passed or SIGTERM.
//
//   zorva-e2e-pixel-sampler SECONDS X Y [X Y ...]
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4 || argc % 2 != 0) {
    fprintf(stderr, "usage: %s SECONDS X Y [X Y ...]\n", argv[0]);
    return 2;
  }
  const gint64 start = g_get_monotonic_time();
  const gint64 end = start + (gint64)(atof(argv[1]) * G_USEC_PER_SEC);
  GdkWindow* root = gdk_get_default_root_window();
  while (g_get_monotonic_time() < end) {
    printf("%lld", (long long)((g_get_monotonic_time() - start) / 1000));
    for (int i = 2; i + 1 < argc; i += 2) {
      GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, atoi(argv[i]), atoi(argv[i + 1]), 1, 1);
      if (!pixel) {
        printf(" ------");
        continue;
      }
      const guchar* p = gdk_pixbuf_read_pixels(pixel);
      printf(" %02X%02X%02X", p[0], p[1], p[2]);
      g_object_unref(pixel);
    }
    putchar('\n');
    fflush(stdout);
    g_usleep(2000);
  }
  return 0;
}
