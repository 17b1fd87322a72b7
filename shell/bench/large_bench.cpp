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

namespace {

struct call_state {
  bool done = false;
  std::string result;
};

// Runs a function body in the page (it may await) and gives back its result as a JSON text.
std::string call_in_page(WebKitWebView* view, const std::string& body) {
  call_state state;
  std::string wrapped = "return JSON.stringify(await (async () => { " + body + " })());";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* st = static_cast<call_state*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value != nullptr && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          st->result = text;
          g_free(text);
        } else {
          st->result = std::string("{\"error\":") + (error ? "\"script failed\"" : "null") + "}";
          if (error) std::fprintf(stderr, "large_bench: %s\n", error->message);
        }
        if (error) g_error_free(error);
        if (value) g_object_unref(value);
        st->done = true;
      },
      &state);
  while (!state.done) g_main_context_iteration(nullptr, TRUE);
  return state.result;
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
