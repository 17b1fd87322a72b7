/*
 * Holds back a window's first close until its page has run a script or a time limit has passed.
 * The first delete event is stopped, starts the script and a timer, and marks the window as
 * flushing, so further close attempts meanwhile are swallowed. Whichever side ends first marks the
 * window as flushed and closes it again, and this time the event passes. Both marks live on the
 * window itself.
 */
#include "platform/window_close.h"

#include "lib/log.h"

namespace vorn::shell {

namespace {

// Kept on the window, which a pending close holds a reference to.
constexpr const char* k_flushing_key = "vorn-page-flushing";
constexpr const char* k_flushed_key = "vorn-page-flushed";

struct close_watch {
  WebKitWebView* view;
  std::string script;
};

// One close in progress: it ends when the page has answered or the limit has passed, whichever
// comes first; the other side only drops its reference.
struct pending_close {
  GtkWindow* window;
  guint timer = 0;
  // One reference is the timer's, one the script callback's. When the page answers first, that
  // callback drops both (2, 1, 0); when the limit comes first, the count stays at 1 until the late
  // answer arrives.
  int refs = 2;
  bool finished = false;
};

void release(pending_close* p) {
  if (--p->refs > 0) return;
  g_object_unref(p->window);
  delete p;
}

void finish(pending_close* p) {
  if (!p->finished) {
    p->finished = true;
    g_object_set_data(G_OBJECT(p->window), k_flushing_key, nullptr);
    g_object_set_data(G_OBJECT(p->window), k_flushed_key, GINT_TO_POINTER(1));
    gtk_window_close(p->window);
  }
  release(p);
}

void page_answered_cb(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<pending_close*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    log::debug("[Window] Failed to tell the page its window closes: %s", error->message);
    g_error_free(error);
  }
  if (p->timer) {
    g_source_remove(p->timer);
    p->timer = 0;
    release(p);
  }
  finish(p);
}

gboolean limit_passed_cb(gpointer data) {
  auto* p = static_cast<pending_close*>(data);
  // Cleared first, so a late answer neither removes a source that is already gone nor drops the
  // timer's reference a second time.
  p->timer = 0;
  log::debug("[Window] The page did not answer in time; closing anyway");
  finish(p);
  return G_SOURCE_REMOVE;
}

gboolean delete_event_cb(GtkWidget* window, GdkEvent*, close_watch* watch) {
  // The gtk_window_close() in finish() raises this event again; FALSE lets it go on to GTK's
  // default handling.
  if (g_object_get_data(G_OBJECT(window), k_flushed_key)) return FALSE;
  if (g_object_get_data(G_OBJECT(window), k_flushing_key)) return TRUE;
  g_object_set_data(G_OBJECT(window), k_flushing_key, GINT_TO_POINTER(1));
  auto* p = new pending_close{GTK_WINDOW(g_object_ref(window))};
  p->timer = g_timeout_add(k_page_flush_limit_ms, limit_passed_cb, p);
  webkit_web_view_evaluate_javascript(watch->view, watch->script.c_str(), static_cast<gssize>(watch->script.size()),
                                      nullptr, nullptr, nullptr, page_answered_cb, p);
  return TRUE;
}

}  // namespace

void flush_page_before_close(GtkWindow* window, WebKitWebView* view, std::string script) {
  auto* watch = new close_watch{view, std::move(script)};
  g_signal_connect_data(window, "delete-event", G_CALLBACK(delete_event_cb), watch,
                        [](gpointer data, GClosure*) { delete static_cast<close_watch*>(data); }, GConnectFlags(0));
}

}  // namespace vorn::shell
