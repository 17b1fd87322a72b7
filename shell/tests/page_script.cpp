#include "page_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app_harness.h"

namespace vorn::testing {

using nlohmann::json;

desktop* g_desktop = nullptr;

void run_tests_in_private_desktop(int argc, char** argv, const std::function<int(desktop&)>& run) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) std::exit(RUN_ALL_TESTS());
  desktop desk;
  for (const auto& [key, value] : desk.environment()) g_setenv(key.c_str(), value.c_str(), TRUE);
  g_desktop = &desk;
  int result = run(desk);
  std::error_code ec;
  std::filesystem::remove_all(desk.home(), ec);
  std::fflush(nullptr);
  _exit(result);
}

nlohmann::json run_in_page(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout) {
  std::string wrapped = "try { return {ok: await (async () => { " + body +
                        " })()}; } catch (e) { return {error: String(e && e.message !== undefined ? e.message : e)}; }";
  struct state {
    bool done = false;
    json result;
  } s;
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* st = static_cast<state*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (!value) {
          st->result = {{"error", std::string("script failed: ") + error->message}};
          g_error_free(error);
        } else {
          char* text = jsc_value_to_json(value, 0);
          st->result = text ? json::parse(text) : json();
          g_free(text);
          g_object_unref(value);
        }
        st->done = true;
      },
      &s);
  EXPECT_TRUE(wait_until([&] { return s.done; }, timeout));
  return s.result;
}

bool page_ready(WebKitWebView* view, const std::string& ready_check) {
  if (webkit_web_view_is_loading(view)) return false;
  auto r = run_in_page(view, "return document.readyState === 'complete' && (" + ready_check + ");");
  return r.value("ok", false) == true;
}

}  // namespace vorn::testing
