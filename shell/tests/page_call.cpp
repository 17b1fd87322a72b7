#include "page_call.h"

#include <memory>

namespace vorn::testing {

page_answer call_in_page(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout) {
  // Shared with the callback, which may still come after a caller that stopped waiting has gone.
  auto answer = std::make_shared<page_answer>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<page_answer>> held(static_cast<std::shared_ptr<page_answer>*>(data));
        page_answer& a = **held;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          a.error = error != nullptr ? error->message : "no answer";
          if (error != nullptr) g_error_free(error);
        } else {
          char* text = jsc_value_to_json(value, 0);
          if (text != nullptr) a.json = text;
          g_free(text);
          g_object_unref(value);
        }
        a.settled = true;
      },
      new std::shared_ptr<page_answer>(answer));
  // Wakes the loop below when the time is up, since nothing else may come at all.
  bool timed_out = false;
  guint timer = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!answer->settled && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
  return *answer;
}

}  // namespace vorn::testing
