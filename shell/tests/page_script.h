#pragma once
// Runs script in the page of a real web view from a test, and tells when a page has started.
#include <webkit2/webkit2.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace vorn::testing {

using namespace std::chrono_literals;

// Runs an async function body in a view's page and returns what its promise settles with:
// {"ok": value} or {"error": text}.
nlohmann::json run_in_page(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout = 60s);

// Whether the view has loaded its page and `ready_check` (an expression) holds there.
bool page_ready(WebKitWebView* view, const std::string& ready_check);

}  // namespace vorn::testing
