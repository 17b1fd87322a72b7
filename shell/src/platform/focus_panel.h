#pragma once
// Focus panels on X11: small undecorated windows that float above the others on every
// workspace, stay out of the task bar and pager, take no focus when they appear but accept it,
// and come forward with keyboard focus as soon as the pointer enters them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace vorn::shell {

// Turns a new, not yet shown window into a panel. Must run before the window is realised: a
// see-through visual can only be chosen then.
void make_focus_panel(GtkWindow* window, WebKitWebView* view);
bool is_focus_panel(GtkWindow* window);

// Clears the page's background where the desktop composites; elsewhere the panel stays opaque
// with square corners (transparent pixels would show black).
void make_panel_background_transparent(GtkWindow* window, WebKitWebView* view);

// Shows the panel with its settings in force, in front, with keyboard focus.
void show_focus_panel(GtkWindow* window);

// Calls activate with the event time whenever the pointer enters the window from outside,
// anywhere in it, whatever its current size. Replaces the previous handler.
void set_hover_activation(GtkWindow* window, std::function<void(guint32 time)> activate);

}  // namespace vorn::shell
