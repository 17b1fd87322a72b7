#pragma once
// The page's alert and confirm as the app's own dialogs: native message dialogs titled with
// the app's name, over the page's window, with the whole text wrapped, in the desktop's (or the
// page's chosen) light or dark style. WebKit's own dialogs are titled with the page's address
// and cut long messages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace vorn::shell {

void show_script_dialogs_natively(GtkWindow* window, WebKitWebView* view, const std::string& title);

}  // namespace vorn::shell
