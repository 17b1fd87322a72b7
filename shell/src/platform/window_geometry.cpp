/*
 * Keeps a window's place across hiding and showing, finds its monitor, and takes it in and out of
 * full screen. What must be remembered is attached to the window as object data: the kept
 * position, the hide count and the frame from before a hand-made full screen. That last entry also
 * serves as the flag that the fallback is active, so entering, leaving and querying full screen
 * all depend on it. Leaving can be followed by a callback, delayed until the window state has
 * changed or a second has passed.
 */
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

// Asks whether the running window manager advertises the full-screen state; displays other than
// X11 are taken to support it.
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
  // A second hide would otherwise overwrite the kept position and count twice.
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
    // Clearing the entry frees p, so this has to come after the move that reads it.
    g_object_set_data(G_OBJECT(window), k_kept_position, nullptr);
  }
  gtk_widget_show_all(GTK_WIDGET(window));
}

void window_position(GtkWindow* window, int* x, int* y) {
  // The visibility test matters because a window shown by other means than show_at_kept_position()
  // still carries its old entry.
  if (kept_position* p = kept(window); p && !gtk_widget_get_visible(GTK_WIDGET(window))) {
    *x = p->x;
    *y = p->y;
    return;
  }
  gtk_window_get_position(window, x, y);
}

void move_window(GtkWindow* window, int x, int y) {
  // Dropped so that the next show does not undo this move.
  g_object_set_data(G_OBJECT(window), k_kept_position, nullptr);
  gtk_window_move(window, x, y);
}

std::optional<window_rect> monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  // A hidden window can still have its GdkWindow, so being mapped is checked as well; otherwise
  // the monitor is looked up from the position the window will show at.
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
  // Only the first call saves the frame. With a window of 800 by 600 at 100,50, a second call
  // would otherwise save the monitor-sized frame, and leaving could not bring back the 800 by 600
  // one.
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
    // Frees before, and from here on is_fullscreen() no longer reports the fallback.
    g_object_set_data(G_OBJECT(window), k_fallback_frame, nullptr);
  }
  gtk_window_unfullscreen(window);
}

namespace {

// Waits for one window to leave full screen, for at most a second.
struct after_fullscreen {
  GtkWindow* window;  // weak: cleared when the window goes
  std::function<void(GtkWindow*)> then;
  gulong handler = 0;
  guint timeout = 0;

  // Ends the wait by whichever path came first and deletes the object, so callers must not touch
  // it afterwards. If the window is gone, then is dropped without being called.
  void finish() {
    if (handler && window) g_signal_handler_disconnect(window, handler);
    if (timeout) g_source_remove(timeout);
    if (window) {
      // The weak pointer refers to a field of this object, so it must be removed before the
      // delete; doing it before then also covers a callback that destroys the window.
      g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
      then(window);
    }
    delete this;
  }
};

gboolean left_fullscreen_cb(GtkWidget*, GdkEventWindowState* event, after_fullscreen* wait) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN))
    wait->finish();
  return FALSE;
}

gboolean fullscreen_wait_over_cb(gpointer data) {
  auto* wait = static_cast<after_fullscreen*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so finish() must not remove it too.
  wait->timeout = 0;
  wait->finish();
  return G_SOURCE_REMOVE;
}

}  // namespace

void leave_fullscreen_then(GtkWindow* window, std::function<void(GtkWindow*)> then) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Read before leaving, because it decides whether a state change will follow. The hand-made
  // fallback never sets this GDK state, so waiting for an event there would only run into the
  // timeout.
  bool wm_fullscreen = gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
  leave_fullscreen(window);
  if (!wm_fullscreen) {
    then(window);
    return;
  }
  auto* wait = new after_fullscreen{window, std::move(then)};
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&wait->window));
  wait->handler = g_signal_connect(window, "window-state-event", G_CALLBACK(left_fullscreen_cb), wait);
  wait->timeout = g_timeout_add(1000, fullscreen_wait_over_cb, wait);
}

bool is_fullscreen(GtkWindow* window) {
  if (g_object_get_data(G_OBJECT(window), k_fallback_frame)) return true;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
}

}  // namespace vorn::shell
