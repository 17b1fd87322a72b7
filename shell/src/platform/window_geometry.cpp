#include "platform/window_geometry.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace vorn::shell {

namespace {

constexpr const char* k_kept_position = "vorn-kept-position";
constexpr const char* k_hide_count = "vorn-hide-count";
constexpr const char* k_fallback_frame = "vorn-fullscreen-fallback-frame";
constexpr window_rect k_fallback_screen{0, 0, 1440, 900};

struct kept_position {
  int x, y;
};

kept_position* kept(GtkWindow* window) {
  return static_cast<kept_position*>(g_object_get_data(G_OBJECT(window), k_kept_position));
}

bool window_manager_does_fullscreen(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GDK_IS_X11_SCREEN(screen))
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
#endif
  (void)window;
  return true;
}

}  // namespace

void hide_keeping_position(GtkWindow* window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
  auto* p = g_new(kept_position, 1);
  gtk_window_get_position(window, &p->x, &p->y);
  g_object_set_data_full(G_OBJECT(window), k_kept_position, p, g_free);
  g_object_set_data(G_OBJECT(window), k_hide_count, GUINT_TO_POINTER(times_hidden(window) + 1));
  gtk_widget_hide(GTK_WIDGET(window));
}

unsigned times_hidden(GtkWindow* window) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), k_hide_count));
}

void show_at_kept_position(GtkWindow* window) {
  if (kept_position* p = kept(window)) {
    gtk_window_move(window, p->x, p->y);
    g_object_set_data(G_OBJECT(window), k_kept_position, nullptr);
  }
  gtk_widget_show_all(GTK_WIDGET(window));
}

void window_position(GtkWindow* window, int* x, int* y) {
  if (kept_position* p = kept(window); p && !gtk_widget_get_visible(GTK_WIDGET(window))) {
    *x = p->x;
    *y = p->y;
    return;
  }
  gtk_window_get_position(window, x, y);
}

void move_window(GtkWindow* window, int x, int y) {
  g_object_set_data(G_OBJECT(window), k_kept_position, nullptr);
  gtk_window_move(window, x, y);
}

std::optional<window_rect> monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window)); gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window))) {
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  } else {
    int x = 0, y = 0;
    window_position(window, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return window_rect{double(area.x), double(area.y), double(area.width), double(area.height)};
}

void enter_fullscreen(GtkWindow* window) {
  if (window_manager_does_fullscreen(window)) {
    gtk_window_fullscreen(window);
    return;
  }
  if (!g_object_get_data(G_OBJECT(window), k_fallback_frame)) {
    auto* before = g_new(window_rect, 1);
    int x = 0, y = 0, width = 0, height = 0;
    window_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    *before = window_rect{double(x), double(y), double(width), double(height)};
    g_object_set_data_full(G_OBJECT(window), k_fallback_frame, before, g_free);
  }
  auto area = monitor_of(window).value_or(k_fallback_screen);
  move_window(window, int(area.x), int(area.y));
  gtk_window_resize(window, int(area.width), int(area.height));
}

void leave_fullscreen(GtkWindow* window) {
  if (auto* before = static_cast<window_rect*>(g_object_get_data(G_OBJECT(window), k_fallback_frame))) {
    move_window(window, int(before->x), int(before->y));
    gtk_window_resize(window, int(before->width), int(before->height));
    g_object_set_data(G_OBJECT(window), k_fallback_frame, nullptr);
  }
  gtk_window_unfullscreen(window);
}

bool is_fullscreen(GtkWindow* window) {
  if (g_object_get_data(G_OBJECT(window), k_fallback_frame)) return true;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
}

}  // namespace vorn::shell
