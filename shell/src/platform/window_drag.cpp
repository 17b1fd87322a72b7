#include "platform/window_drag.h"

namespace vorn::shell {

namespace {

constexpr const char* k_state_key = "vorn-window-drag";

struct drag_state {
  GtkWindow* window;
  bool pressed = false;  // the primary button went down on the view and has not come up
  bool armed = false;    // the page asked for a move during that press
  double press_x = 0, press_y = 0;            // in the view
  double press_root_x = 0, press_root_y = 0;  // on the screen
};

drag_state* state_of(GtkWindow* window) {
  return static_cast<drag_state*>(g_object_get_data(G_OBJECT(window), k_state_key));
}

// Runs before the web view's own handlers, which still get every event.
gboolean press_cb(GtkWidget*, GdkEventButton* event, drag_state* state) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) {
    state->pressed = true;
    state->armed = false;
    state->press_x = event->x;
    state->press_y = event->y;
    state->press_root_x = event->x_root;
    state->press_root_y = event->y_root;
  }
  return FALSE;
}

gboolean release_cb(GtkWidget*, GdkEventButton* event, drag_state* state) {
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  state->pressed = false;
  state->armed = false;
  return FALSE;
}

gboolean motion_cb(GtkWidget* view, GdkEventMotion* event, drag_state* state) {
  if (!state->armed) return FALSE;
  if (!(event->state & GDK_BUTTON1_MASK)) {
    // The release went elsewhere (another window took the pointer).
    state->pressed = state->armed = false;
    return FALSE;
  }
  if (!gtk_drag_check_threshold(view, static_cast<int>(state->press_x), static_cast<int>(state->press_y),
                                static_cast<int>(event->x), static_cast<int>(event->y)))
    return FALSE;
  state->armed = false;
  state->pressed = false;
  // Anchored where the press was, as a title bar does, so the window keeps its place under the pointer.
  gtk_window_begin_move_drag(state->window, GDK_BUTTON_PRIMARY, static_cast<int>(state->press_root_x),
                             static_cast<int>(state->press_root_y), event->time);
  return TRUE;
}

}  // namespace

void watch_window_drags(GtkWindow* window, WebKitWebView* view) {
  auto* state = new drag_state{window};
  g_object_set_data_full(G_OBJECT(window), k_state_key, state, [](gpointer p) { delete static_cast<drag_state*>(p); });
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  // The state lives as long as the window, which outlives its view's signals.
  g_signal_connect(view, "button-press-event", G_CALLBACK(press_cb), state);
  g_signal_connect(view, "button-release-event", G_CALLBACK(release_cb), state);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(motion_cb), state);
}

void request_window_drag(GtkWindow* window) {
  drag_state* state = state_of(window);
  if (state && state->pressed) state->armed = true;
}

}  // namespace vorn::shell
