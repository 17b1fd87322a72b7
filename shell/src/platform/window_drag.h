#pragma once
// Native window moves started by a page: a press on the page's drag region asks the shell to
// move the window, and the move starts only while that press is still held.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vorn::shell {

// Watches the view's primary-button presses so a later drag request knows whether the press
// that asked for it is still held.
void watch_window_drags(GtkWindow* window, WebKitWebView* view);

// The page asked to move the window. The request reaches the shell after the press, possibly
// after its release too (a touchpad tap): a move started then would leave the window stuck
// to the pointer. So the move starts on the first motion past the drag threshold with the
// button held, with that motion's own time, and a released press starts nothing.
void request_window_drag(GtkWindow* window);

}  // namespace vorn::shell
