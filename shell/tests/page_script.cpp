/*
 * Gives a test program its private desktop and lets its tests run script in the app's pages, with
 * the outcome as JSON. The desktop's environment is copied into this process before `run` is
 * called, so that what `run` starts joins that desktop. Script goes through call_in_page inside a
 * wrapper that turns a throw into an error member, and running out of time is recorded as a test
 * failure.
 */
#include "page_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app_harness.h"
#include "page_call.h"

namespace vorn::testing {

using nlohmann::json;

desktop* g_desktop = nullptr;

void run_tests_in_private_desktop(int argc, char** argv, const std::function<int(desktop&)>& run) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no desktop, so it ends here before one is started.
  if (::testing::GTEST_FLAG(list_tests)) std::exit(RUN_ALL_TESTS());
  desktop desk;
  for (const auto& [key, value] : desk.environment()) g_setenv(key.c_str(), value.c_str(), TRUE);
  g_desktop = &desk;
  int result = run(desk);
  std::error_code ec;
  std::filesystem::remove_all(desk.home(), ec);
  std::fflush(nullptr);
  // _exit runs no destructors or exit handlers, which is why the home folder is removed and the
  // streams are flushed by hand first.
  _exit(result);
}

nlohmann::json run_in_page(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout) {
  // The inner async function gives `body` its own return: "return 1;" settles as {"ok": 1}.
  std::string wrapped = "try { return {ok: await (async () => { " + body +
                        " })()}; } catch (e) { return {error: String(e && e.message !== undefined ? e.message : e)}; }";
  page_answer answer = call_in_page(view, wrapped, timeout);
  EXPECT_TRUE(answer.settled);
  if (!answer.error.empty()) return {{"error", "script failed: " + answer.error}};
  return answer.json.empty() ? json() : json::parse(answer.json);
}

bool page_ready(WebKitWebView* view, const std::string& ready_check) {
  if (webkit_web_view_is_loading(view)) return false;
  auto r = run_in_page(view, "return document.readyState === 'complete' && (" + ready_check + ");");
  return r.value("ok", false) == true;
}

}  // namespace vorn::testing
