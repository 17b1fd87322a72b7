#pragma once
// Script run in a real web view's page by a native program (the window tests and the benchmarks),
// with the default main context running while the page works.
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace vorn::testing {

struct page_answer {
  bool settled = false;  // false when the time ran out first
  std::string json;      // what the function's promise settled with, as JSON; empty for undefined
  std::string error;     // why it failed, when it threw or could not run
};

// Calls `body` as the body of an async function in the view's page and runs the default main
// context until its promise settles or `timeout` passes.
page_answer call_in_page(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout);

}  // namespace vorn::testing
