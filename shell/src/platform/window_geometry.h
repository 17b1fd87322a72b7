#pragma once
// Where windows are, on X11: positions and sizes in GTK's logical pixels, the monitor a window
// is on, hiding and showing without losing the place, and full screen with or without a
// window manager.
#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace vorn::shell {

struct window_rect {
  double x, y, width, height;
};

// X11 window managers may place a re-shown window anew, so hiding remembers where the window
// was and showing puts it back there first. A move while hidden replaces the remembered place.
void hide_keeping_position(GtkWindow* window);
void show_at_kept_position(GtkWindow* window);
// How often the window has been hidden so far.
unsigned times_hidden(GtkWindow* window);

// The top-left corner; for a hidden window the one it will show at.
void window_position(GtkWindow* window, int* x, int* y);
void move_window(GtkWindow* window, int x, int y);

// The whole frame of the monitor the window is on (or would be on, when it is not shown yet).
std::optional<window_rect> monitor_of(GtkWindow* window);

// Full screen on the window's monitor, and back to the frame it had. Without a window manager
// that does full screen (bare X servers), the window is moved and sized to cover its monitor
// (a common laptop screen at the origin when the monitor is unknown) and put back by hand.
void enter_fullscreen(GtkWindow* window);
void leave_fullscreen(GtkWindow* window);
bool is_fullscreen(GtkWindow* window);
// Leaves full screen and then runs then: once the window manager reports the window back in its
// normal frame (a size set before that would be taken for the full-screen frame), or at once
// without one.
void leave_fullscreen_then(GtkWindow* window, std::function<void(GtkWindow*)> then);

}  // namespace vorn::shell
