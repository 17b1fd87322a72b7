// Large-document benchmark: the app's own window and page, a saved document of TASKS tasks in LISTS lists, and
// the page driver (tests/page/bench/large-document-driver.js) timing each user action from its event to the next
// frame, the saves alone, the history's size after 100 changes and a typist adding tasks at a steady pace.
//
// Usage: large_bench DATA_DIR DRIVER_JS TASKS LISTS RUNS
// Prints one line of JSON with the figures.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"
#include "page_call.h"

namespace {

// Runs a function body in the page (it may await) and gives back its result as JSON text.
std::string call_in_page(WebKitWebView* view, const std::string& body) {
  vorn::testing::page_answer answer = vorn::testing::call_in_page(view, body, std::chrono::hours(1));
  if (!answer.error.empty()) {
    std::fprintf(stderr, "large_bench: %s\n", answer.error.c_str());
    return "{\"error\":\"script failed\"}";
  }
  return answer.json.empty() ? "null" : answer.json;
}

void wait_for(WebKitWebView* view, const std::string& condition) {
  while (call_in_page(view, "return Boolean(" + condition + ");") != "true") {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: large_bench DATA_DIR DRIVER_JS TASKS LISTS RUNS\n");
    return 2;
  }
  g_setenv("VORN_DO_DATA_DIR", argv[1], TRUE);
  std::ifstream driver_file(argv[2]);
  std::stringstream driver;
  driver << driver_file.rdbuf();
  const std::string tasks = argv[3], lists = argv[4], runs = argv[5];
  const std::string ready = "document.querySelector('.footer-text .heart') !== null";

  vorn::app_context context = vorn::build_context();
  vorn::shell::application app(context);
  if (!app.start({"vorn-do"})) {
    std::fprintf(stderr, "large_bench: another instance owns the application id\n");
    return 1;
  }
  WebKitWebView* view = app.shell()->find_window("main")->view;
  wait_for(view, ready);
  call_in_page(view, driver.str() + "; return window.__largeBench.seed(" + tasks + ", " + lists + ");");
  call_in_page(view, "location.reload(); return true;");
  wait_for(view, ready + " && typeof tabs === 'object' && Object.keys(tabs).length === " + lists);
  call_in_page(view, driver.str());

  std::string info = call_in_page(view, "return window.__largeBench.documentInfo();");
  std::string actions = call_in_page(view, "return window.__largeBench.runActions(" + runs + ");");
  std::string save_steps = call_in_page(view, "return window.__largeBench.saveSteps(" + runs + ");");
  std::string history = call_in_page(view, "return window.__largeBench.historyAfterChanges();");
  std::string typing = call_in_page(view, "return window.__largeBench.typeTasks(200, 60);");
  std::printf("{\"tasks\":%s,\"lists\":%s,\"document\":%s,\"actions\":%s,\"saveSteps\":%s,\"history\":%s,\"typing\":%s}\n",
              tasks.c_str(), lists.c_str(), info.c_str(), actions.c_str(), save_steps.c_str(), history.c_str(),
              typing.c_str());
  std::fflush(stdout);
  _exit(0);
}
