#pragma once
// Windows of the shell: a GTK window holding one web view on the embedded page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/context.h"

namespace vorn::shell {

struct shell_window {
  GtkWindow* window;
  WebKitWebView* view;
};

// Creates and shows a window as its configuration says, with its page loading. The web view
// uses the given content manager (the window's page API) and, when related is given, shares
// that view's web process.
shell_window create_window(GtkApplication* app, const window_config& config, WebKitUserContentManager* ucm,
                           WebKitWebView* related);

// Every window's icon: the 32 by 32 image the program carries.
void set_default_window_icon();

}  // namespace vorn::shell
