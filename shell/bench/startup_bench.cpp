// Start-up benchmark: time from exec to the page's ready point, and the memory of the whole
// process tree (PSS of this process and its web engine processes), for the app on a saved
// document of 1,000 tasks in 20 lists, and for a bare WebKitGTK window on a trivial page (the
// floor) with the same renderer settings.
//
// Usage: startup_bench seed DATA_DIR | app DATA_DIR | floor DATA_DIR
// Prints one line: "<mode> startup_ms=<n> pss_kib=<n> nav_ms=<n> dcl_ms=<n> paint_ms=<n> load_ms=<n>
// cpu_ms=<n>":
// besides the total, where the time went, all from exec: the page's navigation start (its
// performance.timeOrigin), its DOMContentLoaded, the first paint of the task list (of the
// trivial page in the floor) and its load event; and the CPU time the process tree had used by
// the ready point, which a busy machine changes less than the times.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"
#include "page_call.h"

namespace {

double process_start_ms() {
  // Field 22 of /proc/self/stat: start time in clock ticks since boot.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;
  return std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double clock_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double uptime_ms() { return clock_ms(CLOCK_BOOTTIME); }

// Marks the first paint of the task list: the first frame after the list got its first row,
// seen from a task queued behind that frame. In the floor, the first frame after the document
// was parsed. Added at document start, so it listens before the page's own start-up does.
constexpr const char* k_paint_marker = R"js(
(() => {
  window.__vornBenchScripts = [];
  document.addEventListener('load', (event) => {
    if (event.target instanceof HTMLScriptElement)
      window.__vornBenchScripts.push([event.target.getAttribute('src'), performance.now()]);
  }, true);
  const mark = () => requestAnimationFrame(() => setTimeout(() => { window.__vornBenchPaint = performance.now(); }, 0));
  document.addEventListener('DOMContentLoaded', () => {
    const list = document.querySelector('.tasks-container');
    if (!list || list.childElementCount) { mark(); return; }
    const watch = new MutationObserver(() => { watch.disconnect(); mark(); });
    watch.observe(list, { childList: true });
  });
})();
)js";

void add_paint_marker(WebKitWebView* view) {
  WebKitUserScript* script = webkit_user_script_new(k_paint_marker, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

std::vector<int> children_of(int pid) {
  std::vector<int> out;
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  while (f >> child) out.push_back(child);
  return out;
}

long pss_kib(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "Pss:") {
      f >> value;
      return value;
    }
    std::string rest;
    std::getline(f, rest);
  }
  return 0;
}

// User and system CPU time a process has used so far, in ms (fields 14 and 15 of its stat).
double cpu_ms(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double tree_cpu_ms(int pid) {
  double total = cpu_ms(pid);
  for (int child : children_of(pid)) total += tree_cpu_ms(child);
  return total;
}

long tree_pss_kib(int pid) {
  long total = pss_kib(pid);
  for (int child : children_of(pid)) total += tree_pss_kib(child);
  return total;
}

// What a function body run in the page gives back, as JSON text ("null" when it failed).
std::string page_value(WebKitWebView* view, const std::string& body) {
  vorn::testing::page_answer answer = vorn::testing::call_in_page(view, body, std::chrono::minutes(10));
  if (!answer.error.empty()) std::fprintf(stderr, "startup_bench: %s\n", answer.error.c_str());
  return answer.json.empty() ? "null" : answer.json;
}

void wait_for(WebKitWebView* view, const std::string& condition) {
  while (page_value(view, "return Boolean(" + condition + ");") != "true") {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  }
}

// The page's own marks, in ms after exec; -1 for a mark the page has not reached.
struct page_marks {
  double navigation = -1, dom_content_loaded = -1, paint = -1, load = -1;
};

page_marks read_marks(WebKitWebView* view, double exec_wall_ms) {
  // Wait for the paint mark (it follows the ready point by a frame at most) and the load event.
  wait_for(view, "window.__vornBenchPaint !== undefined && performance.timing.loadEventStart > 0");
  // The navigation timing of the older interface: a page given as a string (the floor's) has
  // no entry in the newer one.
  std::string text = page_value(view, R"js(
    const t = performance.timing;
    return { origin: t.navigationStart, dcl: t.domContentLoadedEventStart - t.navigationStart,
             paint: performance.timeOrigin + window.__vornBenchPaint - t.navigationStart,
             load: t.loadEventStart - t.navigationStart };)js");
  page_marks marks;
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return marks;
  auto number = [&](const char* key) { return json.contains(key) && json[key].is_number() ? json[key].get<double>() : -1.0; };
  double origin = number("origin");
  if (origin < 0) return marks;
  marks.navigation = origin - exec_wall_ms;
  marks.dom_content_loaded = marks.navigation + number("dcl");
  marks.paint = marks.navigation + number("paint");
  marks.load = marks.navigation + number("load");
  return marks;
}

// The size in bytes of a local-storage value as the web engine has written it to disk (UTF-16),
// or -1 while it is not there.
long long stored_bytes(const std::string& data_dir, const char* key) {
  std::string file = data_dir + "/localstorage/vorn_localhost_0.localstorage";
  sqlite3* db = nullptr;
  long long bytes = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT length(value) FROM ItemTable WHERE key = ?", -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) bytes = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return bytes;
}

std::string seed_document() {
  // 20 lists of 50 tasks, every fifth one done, in one group.
  nlohmann::json tabs = nlohmann::json::object();
  int counter = 0;
  std::vector<std::string> order;
  nlohmann::json doc;
  for (int l = 0; l < 20; ++l) {
    std::string id = "tab_1700000000000_" + std::to_string(l);
    nlohmann::json tasks = nlohmann::json::array();
    for (int t = 0; t < 50; ++t) {
      ++counter;
      tasks.push_back({{"id", "task_" + std::to_string(counter)},
                       {"text", "Task number " + std::to_string(counter) + " of list " + std::to_string(l)},
                       {"completed", t % 5 == 0},
                       {"isFavourite", t % 7 == 0},
                       {"createdAt", "2026-01-05T08:00:00.000Z"},
                       {"expectedDuration", t % 3 == 0 ? nlohmann::json(25) : nlohmann::json(nullptr)},
                       {"actualDuration", nullptr},
                       {"basecampId", nullptr}});
    }
    tabs[id] = {{"id", id}, {"name", "List " + std::to_string(l)}, {"tasks", tasks},
                {"basecampProjectId", nullptr}, {"basecampListId", nullptr}, {"remindersListId", nullptr},
                {"groupId", "group_1700000000000_1"}};
  }
  doc = {{"tabs", tabs}, {"currentTabId", "tab_1700000000000_0"}, {"taskCounter", counter},
         {"groups", {{"group_1700000000000_1", {{"id", "group_1700000000000_1"}, {"name", "General"}, {"order", 0}}}}},
         {"currentGroupId", "group_1700000000000_1"}, {"enableGroups", false}, {"enablePlan", false}};
  return doc.dump();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench seed|app|floor DATA_DIR\n");
    return 2;
  }
  std::string mode = argv[1];
  g_setenv("VORN_DO_DATA_DIR", argv[2], TRUE);
  double start = process_start_ms();
  // The same moment on the wall clock, which the page's timeOrigin is measured on.
  double exec_wall_ms = clock_ms(CLOCK_REALTIME) - (uptime_ms() - start);
  // The page's start-up has finished once it has written its footer.
  const char* app_ready = "document.querySelector('.footer-text .heart') !== null";

  WebKitWebView* view = nullptr;
  if (mode == "floor") {
    gtk_init(&argc, &argv);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", argv[2], nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, g_file_test("/dev/dri/renderD128", G_FILE_TEST_EXISTS)
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    add_paint_marker(view);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 450, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_html(view, "<!DOCTYPE html><html><body><p id='ready'>ready</p></body></html>", "about:blank");
    wait_for(view, "document.getElementById('ready') !== null");
  } else {
    vorn::app_context context = vorn::build_context();
    vorn::shell::application app(context);
    if (!app.start({"vorn-do"})) {
      std::fprintf(stderr, "startup_bench: another instance owns the application id\n");
      return 1;
    }
    view = app.shell()->find_window("main")->view;
    // The page's navigation has only been asked for: its document does not exist yet.
    add_paint_marker(view);
    wait_for(view, app_ready);
    if (mode == "seed") {
      std::string document = seed_document();
      page_value(view, "localStorage.setItem('vorn-todo-data', " + nlohmann::json(document).dump() + ");");
      // The storage process writes it out a little later; leave once it is on disk.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (stored_bytes(argv[2], "vorn-todo-data") != static_cast<long long>(2 * document.size())) {
        if (std::chrono::steady_clock::now() > until) {
          std::fprintf(stderr, "startup_bench: the seeded document never reached the disk\n");
          return 1;
        }
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < next) g_main_context_iteration(nullptr, FALSE);
      }
      std::printf("seeded\n");
      std::fflush(stdout);
      _exit(0);
    }
  }
  double ready = uptime_ms() - start;
  double cpu = tree_cpu_ms(getpid());
  page_marks marks = read_marks(view, exec_wall_ms);
  if (g_getenv("VORN_BENCH_TRACE")) {
    // The page's navigation timing in full (ms after its navigation start).
    std::fprintf(stderr, "%s\n", page_value(view, "return performance.timing.toJSON();").c_str());
    // Every file the page fetched (asked for, first byte, last byte) and when each script had run,
    // in ms after the navigation start.
    auto lines = nlohmann::json::parse(page_value(view, R"js(
      const r = (n) => Math.round(n);
      const files = performance.getEntriesByType('resource').map((e) =>
        `${e.name.replace(/^.*?:\/\/[^/]*\//, '')} asked ${r(e.startTime)} first ${r(e.responseStart)} last ${r(e.responseEnd)}`);
      const ran = (window.__vornBenchScripts || []).map(([src, at]) => `${src} ran by ${r(at)}`);
      return [...files, ...ran].join('\n');)js"), nullptr, false);
    std::fprintf(stderr, "%s\n", lines.is_string() ? lines.get<std::string>().c_str() : "");
  }
  // Memory once things have settled a little after the ready point.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
  if (g_getenv("VORN_BENCH_TRACE")) {
    // The memory of each process of the tree.
    std::vector<int> pids{getpid()};
    for (size_t i = 0; i < pids.size(); ++i)
      for (int c : children_of(pids[i])) pids.push_back(c);
    for (int pid : pids) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
      std::string line, out;
      while (std::getline(f, line))
        if (line.starts_with("Pss")) out += " " + line.substr(0, line.find(" kB"));
      std::fprintf(stderr, "MEM %s %s\n", name.c_str(), out.c_str());
    }
  }
  std::printf("%s startup_ms=%.0f pss_kib=%ld nav_ms=%.0f dcl_ms=%.0f paint_ms=%.0f load_ms=%.0f cpu_ms=%.0f\n", mode.c_str(), ready,
              tree_pss_kib(getpid()), marks.navigation, marks.dom_content_loaded, marks.paint, marks.load, cpu);
  std::fflush(stdout);
  _exit(0);
}
