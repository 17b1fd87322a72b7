#pragma once
// Closing a window lets its page save first: the page holds some changes back for a moment
// (task notes are saved a second after the last keystroke), and text the user saw on screen
// must not vanish with the window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace vorn::shell {

// How long a close waits for the page; a page that hangs does not keep its window open.
inline constexpr unsigned k_page_flush_limit_ms = 1500;

// Every close of the window (its close button, a page's call, the window manager) first runs
// `script` in the view's page, which tells the page the window is closing; the window closes
// once the page has run it, or after the limit.
void flush_page_before_close(GtkWindow* window, WebKitWebView* view, std::string script);

}  // namespace vorn::shell
