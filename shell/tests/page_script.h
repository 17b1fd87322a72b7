#pragma once
// What the test programs that run the app's windows in their own process share: script run in a
// real web view's page, and the private desktop the whole program runs in.
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vorn::testing {

using namespace std::chrono_literals;

// Runs an async function body in a view's page and returns what its promise settles with:
// {"ok": value} or {"error": text}.
nlohmann::json run_in_page(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout = 60s);

// Whether the view has loaded its page and `ready_check` (an expression) holds there.
bool page_ready(WebKitWebView* view, const std::string& ready_check);

class desktop;

// The private desktop of the running test program (set by run_tests_in_private_desktop).
extern desktop* g_desktop;

// The whole of a test program's main: starts a private desktop (X server, session bus, home) and
// makes this process part of it, since the app under test runs in this process; `run` does the
// program's own set-up and returns what RUN_ALL_TESTS() returned. Never returns: GTK cannot
// outlive its X server, and the desktop's processes end with this one, so the process leaves at
// once instead of tearing its windows down.
[[noreturn]] void run_tests_in_private_desktop(int argc, char** argv, const std::function<int(desktop&)>& run);

}  // namespace vorn::testing
