// The page API in real windows: calls from the page reach the dispatcher and the shell's
// operations with the calling window's label, events reach every window, and the program's
// own commands answer as the command table says. The program runs inside this test process,
// on a private X server and session bus.
#include <gtest/gtest.h>
#include <unistd.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "app_harness.h"
#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"

namespace vorn::testing {
namespace {

using nlohmann::json;

desktop* g_desktop = nullptr;

// Runs an async function body in a view's page and returns what its promise settles with:
// {"ok": value} or {"error": text}.
json run_in_page(WebKitWebView* view, const std::string& body) {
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
  EXPECT_TRUE(wait_until([&] { return s.done; }, 20s));
  return s.result;
}

bool page_ready(WebKitWebView* view) {
  if (webkit_web_view_is_loading(view)) return false;
  auto r = run_in_page(view, "return document.readyState === 'complete' && typeof braelAPI === 'object';");
  return r.value("ok", false);
}

class Bridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = new app_context(build_context());
    s_app = new shell::application(*s_context);
    ASSERT_TRUE(s_app->start({"vorn-do"}));
    ASSERT_TRUE(wait_until([] { return page_ready(main_view()); }));
  }
  static void TearDownTestSuite() {
    delete s_app;
    delete s_context;
  }
  static WebKitWebView* main_view() { return s_app->shell()->find_window("main")->view; }
  static WebKitWebView* open_window(const std::string& label) {
    if (auto* existing = s_app->shell()->find_window(label)) return existing->view;
    window_config config = s_context->windows.at(0);
    config.label = label;
    config.width = 300;
    config.height = 200;
    auto* w = s_app->shell()->open_window(config);
    EXPECT_NE(w, nullptr);
    EXPECT_TRUE(wait_until([&] { return page_ready(w->view); }));
    return w->view;
  }

  static app_context* s_context;
  static shell::application* s_app;
};

app_context* Bridge::s_context = nullptr;
shell::application* Bridge::s_app = nullptr;

TEST_F(Bridge, OwnCommandsAnswerAsTheTableSays) {
  struct call_case {
    const char* name;
    const char* script;
    json expected;
  };
  const call_case cases[] = {
      {"version", "return braelAPI.invoke('get_app_version', {});", {{"ok", "2.2.2"}}},
      {"version with extra keys", "return braelAPI.invoke('get_app_version', {x: 1});", {{"ok", "2.2.2"}}},
      {"capitalised name", "return braelAPI.invoke('Get_app_version', {});",
       {{"error", "Command Get_app_version not found"}}},
      {"trailing space", "return braelAPI.invoke('get_app_version ', {});",
       {{"error", "Command get_app_version  not found"}}},
      {"not built yet", "return braelAPI.invoke('fetch_reminders_lists', {});",
       {{"error", "Command fetch_reminders_lists not found"}}},
      {"missing key", "return braelAPI.invoke('task_updated', {taskId: 'task_1'});",
       {{"error", "invalid args `text` for command `task_updated`: command task_updated missing required key text"}}},
      {"wrong type", "return braelAPI.invoke('task_updated', {taskId: 'task_1', text: 5});",
       {{"error", "invalid args `text` for command `task_updated`: invalid type: integer, expected a string"}}},
      {"does nothing", "return braelAPI.invoke('enter_focus_mode', {});", {{"ok", nullptr}}},
      {"does nothing either", "return braelAPI.invoke('exit_fullscreen_focus', {});", {{"ok", nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_in_page(main_view(), c.script), c.expected);
  }
}

TEST_F(Bridge, RefusedCommandSendsNoEvent) {
  auto r = run_in_page(main_view(), R"js(
    window.__seen = [];
    await braelAPI.onEvent('task-updated', (a, b) => window.__seen.push([a, b]));
    try { await braelAPI.invoke('task_updated', {taskId: 'task_1'}); } catch (e) {}
    await braelAPI.invoke('task_updated', {taskId: 'task_2', text: 'Renamed'});
    await new Promise(r => setTimeout(r, 200));
    return window.__seen;)js");
  EXPECT_EQ(r, (json{{"ok", json::array({json::array({nullptr, {{"taskId", "task_2"}, {"text", "Renamed"}}})})}}));
}

TEST_F(Bridge, NativeEventsReachListenersInEveryWindow) {
  WebKitWebView* focus = open_window("focus-task_9");
  const char* listen = R"js(
    window.__events = [];
    await braelAPI.onEvent('refresh-data', (a, b) => window.__events.push(JSON.stringify([a, b])));
    await braelAPI.onEvent('focus-status-changed', (a, b) => window.__events.push(JSON.stringify([a, b])));
    return true;)js";
  ASSERT_EQ(run_in_page(main_view(), listen), (json{{"ok", true}}));
  ASSERT_EQ(run_in_page(focus, listen), (json{{"ok", true}}));

  ASSERT_EQ(run_in_page(focus, "return braelAPI.refreshMainWindow();"), (json{{"ok", nullptr}}));
  ASSERT_FALSE(s_app->shell()->emit("focus-status-changed", {{"openedTaskId", "b"}, {"activeTaskId", "a"}}));
  const char* read = "await new Promise(r => setTimeout(r, 300)); return window.__events;";
  // Members in alphabetical order, whatever order native code built them in.
  json expected = {{"ok", {"[null,null]", R"([null,{"activeTaskId":"a","openedTaskId":"b"}])"}}};
  EXPECT_EQ(run_in_page(main_view(), read), expected);
  EXPECT_EQ(run_in_page(focus, read), expected);
}

TEST_F(Bridge, EachWindowSpeaksWithItsOwnLabel) {
  WebKitWebView* focus = open_window("focus-task_9");
  WebKitWebView* other = open_window("settings");
  EXPECT_EQ(run_in_page(focus, "return window.__BRAEL__.window.getCurrent().label;"), (json{{"ok", "focus-task_9"}}));
  EXPECT_EQ(run_in_page(other, "return window.__BRAEL__.window.getCurrent().label;"), (json{{"ok", "settings"}}));
  // Granted operations are checked against the calling window's label; own commands are not.
  EXPECT_EQ(run_in_page(focus, "return window.__BRAEL__.invoke('brael:window.start_dragging');"),
            (json{{"ok", nullptr}}));
  EXPECT_EQ(run_in_page(other, "return window.__BRAEL__.invoke('brael:window.start_dragging');"),
            (json{{"error", "Command window.start_dragging not allowed by ACL"}}));
  EXPECT_EQ(run_in_page(other, "return braelAPI.getAppVersion();"), (json{{"ok", "2.2.2"}}));
  // Not granted to any window.
  EXPECT_EQ(run_in_page(main_view(), "return braelAPI.setWindowFullscreen(true);"),
            (json{{"error", "Command window.set_fullscreen not allowed by ACL"}}));
  EXPECT_EQ(run_in_page(main_view(), "return braelAPI.writeClipboard('x');"),
            (json{{"error", "Command clipboard.write_text not allowed by ACL"}}));
  EXPECT_EQ(run_in_page(main_view(), "return window.__BRAEL__.invoke('brael:event.emit', {event: 'x'});"),
            (json{{"error", "Command event.emit not allowed by ACL"}}));
}

TEST_F(Bridge, WindowsShareOneStorageWithoutDelay) {
  WebKitWebView* focus = open_window("focus-task_9");
  for (int i = 0; i < 20; ++i) {
    std::string value = "round " + std::to_string(i);
    ASSERT_EQ(run_in_page(focus, "localStorage.setItem('bridge-test', '" + value + "'); return true;"),
              (json{{"ok", true}}));
    ASSERT_EQ(run_in_page(main_view(), "return localStorage.getItem('bridge-test');"), (json{{"ok", value}}));
  }
}

TEST_F(Bridge, WindowsStayOnTheAppsOwnPages) {
  WebKitWebView* other = open_window("focus-nav");
  run_in_page(other, "location.href = 'https://127.0.0.1:9/elsewhere'; return true;");
  run_in_page(other, "location.href = 'file:///etc/hostname'; return true;");
  wait_until([] { return false; }, 500ms);
  std::string uri = webkit_web_view_get_uri(other);
  EXPECT_TRUE(uri.starts_with("vorn://localhost/")) << uri;
}

TEST_F(Bridge, HttpClientReachesLoopbackWithinScope) {
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(
      server, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
        if (std::string_view(path) == "/data.json") {
          const char* auth = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
          std::string body = std::string(R"({"auth":")") + (auth ? auth : "") + R"("})";
          soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
          soup_server_message_set_status(msg, 200, nullptr);
        } else {
          soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "Not here", 8);
          soup_server_message_set_status(msg, 404, nullptr);
        }
      },
      nullptr, nullptr);
  ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
  GSList* uris = soup_server_get_uris(server);
  char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
  std::string root = base;
  g_free(base);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (root.back() == '/') root.pop_back();

  auto r = run_in_page(main_view(), "const res = await braelAPI.fetch('" + root +
                                        "/data.json', {headers: {Authorization: 'Bearer t'}});"
                                        "return [res.ok, res.status, await res.json()];");
  EXPECT_EQ(r, (json{{"ok", {true, 200, {{"auth", "Bearer t"}}}}}));
  r = run_in_page(main_view(), "const res = await braelAPI.fetch('" + root +
                                   "/missing'); return [res.ok, res.status, await res.text()];");
  EXPECT_EQ(r, (json{{"ok", {false, 404, "Not here"}}}));
  r = run_in_page(main_view(), "return braelAPI.fetch('file:///etc/hostname');");
  EXPECT_EQ(r["error"], "url not allowed on the configured scope: file:///etc/hostname");
  g_object_unref(server);
}

TEST_F(Bridge, DownloadsLandInTheDownloadsFolderWithoutReplacingEarlierOnes) {
  auto downloads = g_desktop->home() / "Downloads";
  const char* save = R"js(
    const blob = new Blob(['{"tabs":{}}'], {type: 'application/json'});
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'vorn-do-backup-2026-12-17.json';
    document.body.appendChild(link);
    link.click();
    link.remove();
    return true;)js";
  ASSERT_EQ(run_in_page(main_view(), save), (json{{"ok", true}}));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(downloads / "vorn-do-backup-2026-12-17.json"); }));
  ASSERT_EQ(run_in_page(main_view(), save), (json{{"ok", true}}));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(downloads / "vorn-do-backup-2026-12-17 (2).json"); }));
  wait_until([&] { return std::filesystem::file_size(downloads / "vorn-do-backup-2026-12-17 (2).json") > 0; }, 5s);
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents((downloads / "vorn-do-backup-2026-12-17 (2).json").c_str(), &text, nullptr, nullptr));
  EXPECT_STREQ(text, R"({"tabs":{}})");
  g_free(text);
  // The window stayed on its page.
  EXPECT_TRUE(std::string(webkit_web_view_get_uri(main_view())).starts_with("vorn://localhost/index.html"));
}

void shoot(const std::string& name) {
  if (const char* dir = g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(std::string(dir) + "/" + name + ".png");
}

// Once the backup is written the page says where it went and offers to open the folder; a
// failed write says so.
TEST_F(Bridge, ExportingABackupTellsWhereTheFileWent) {
  auto downloads = g_desktop->home() / "Downloads";
  const char* read_toast = R"js(
    const toast = document.getElementById('undo-toast');
    if (toast.classList.contains('hidden')) return null;
    return [document.getElementById('undo-message').textContent,
            !document.getElementById('open-folder-btn').classList.contains('hidden'),
            !document.getElementById('undo-btn').classList.contains('hidden')];)js";
  run_in_page(main_view(), "hideUndoToast(); exportData(); return true;");
  json toast;
  ASSERT_TRUE(wait_until([&] {
    toast = run_in_page(main_view(), read_toast);
    return toast["ok"].is_array();
  })) << "no notice after the export";
  std::string name = toast["ok"][0];
  EXPECT_TRUE(name.starts_with("Backup saved as \"vorn-do-backup-")) << name;
  EXPECT_TRUE(name.ends_with(".json\" in " + downloads.string())) << name;
  EXPECT_EQ(toast["ok"][1], true);
  EXPECT_EQ(toast["ok"][2], false);
  shoot("export-notice");

  // Downloads is a file now: nothing can be written there.
  auto kept = g_desktop->home() / "Downloads.kept";
  std::filesystem::rename(downloads, kept);
  ASSERT_TRUE(g_file_set_contents(downloads.c_str(), "", 0, nullptr));
  run_in_page(main_view(), "hideUndoToast(); exportData(); return true;");
  ASSERT_TRUE(wait_until([&] {
    toast = run_in_page(main_view(), read_toast);
    return toast["ok"].is_array();
  })) << "no notice after a failed export";
  std::string failed = toast["ok"][0];
  EXPECT_TRUE(failed.starts_with("The backup \"vorn-do-backup-")) << failed;
  EXPECT_NE(failed.find("could not be saved: "), std::string::npos) << failed;
  EXPECT_EQ(toast["ok"][1], false);
  shoot("export-failed");
  std::filesystem::remove(downloads);
  std::filesystem::rename(kept, downloads);
  run_in_page(main_view(), "hideUndoToast(); return true;");
}

// Clicks at a point of a view's page as the user would, through the X server.
void click_in_page(WebKitWebView* view, double x, double y) {
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view), &a);
  std::string px = std::to_string(ox + a.x + static_cast<int>(x));
  std::string py = std::to_string(oy + a.y + static_cast<int>(y));
  child_process xdotool({"xdotool", "mousemove", "--sync", px, py, "click", "1"}, g_desktop->environment(),
                        G_SUBPROCESS_FLAGS_NONE);
  xdotool.wait();
}

GtkFileChooser* open_file_chooser() {
  GtkFileChooser* found = nullptr;
  wait_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

TEST_F(Bridge, FilePickerOpensTheDesktopFileChooser) {
  auto picked = g_desktop->home() / "backup.json";
  ASSERT_TRUE(g_file_set_contents(picked.c_str(), R"({"tabs":{}})", -1, nullptr));
  auto r = run_in_page(main_view(), R"js(
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.json';
    input.id = 'test-file-input';
    input.style.cssText = 'position:fixed;left:100px;top:200px;width:120px;height:40px;z-index:99999';
    input.addEventListener('change', async () => { window.__picked = await input.files[0].text(); });
    document.body.appendChild(input);
    const box = input.getBoundingClientRect();
    return [box.left + box.width / 2, box.top + box.height / 2];)js");
  ASSERT_TRUE(r.contains("ok")) << r.dump();
  click_in_page(main_view(), r["ok"][0].get<double>(), r["ok"][1].get<double>());
  GtkFileChooser* chooser = open_file_chooser();
  ASSERT_NE(chooser, nullptr) << "no file chooser opened";
  ASSERT_TRUE(gtk_file_chooser_set_filename(chooser, picked.c_str()));
  // The chooser loads the folder before the selection takes.
  ASSERT_TRUE(wait_until([&] {
    char* chosen = gtk_file_chooser_get_filename(chooser);
    bool ready = chosen && picked == chosen;
    g_free(chosen);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  json text;
  ASSERT_TRUE(wait_until([&] {
    text = run_in_page(main_view(), "return window.__picked || null;");
    return text["ok"].is_string();
  }));
  EXPECT_EQ(text["ok"], R"({"tabs":{}})");
  run_in_page(main_view(), "document.getElementById('test-file-input').remove(); return true;");
}

// Notes are saved a second after the last keystroke; closing the window sooner must not lose
// them: the shell lets the page save before the window goes.
TEST_F(Bridge, NotesTypedJustBeforeTheWindowClosesAreSaved) {
  window_config config = s_context->windows.at(0);
  // A label the permission tables let listen for events, without a focus role.
  config.label = "focus";
  auto* w = s_app->shell()->open_window(config);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(wait_until([&] { return page_ready(w->view); }));
  GtkWindow* window = w->window;
  auto r = run_in_page(w->view, R"js(
    addTask('Closing soon');
    const row = [...document.querySelectorAll('.task-item')].find((r) => r.textContent.includes('Closing soon'));
    row.querySelector('.notes-btn').click();
    const editor = row.querySelector('.ql-editor');
    editor.focus();
    document.execCommand('insertText', false, 'Typed just before closing');
    await new Promise((resolve) => setTimeout(resolve, 100));
    return row.dataset.taskId;)js");
  ASSERT_TRUE(r["ok"].is_string()) << r.dump();
  std::string task_id = r["ok"];
  gtk_window_close(window);
  ASSERT_TRUE(wait_until([&] { return s_app->shell()->find_window("focus") == nullptr; }, 10s));
  auto saved = run_in_page(main_view(), R"js(
    const doc = JSON.parse(localStorage.getItem('vorn-todo-data'));
    for (const tab of Object.values(doc.tabs))
      for (const task of tab.tasks) if (task.id === )js" + json(task_id).dump() + R"js() return task.notes;
    return null;)js");
  EXPECT_EQ(saved, (json{{"ok", "<p>Typed just before closing</p>"}}));
}

GtkMessageDialog* open_message_dialog() {
  GtkMessageDialog* found = nullptr;
  wait_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_MESSAGE_DIALOG(w->data);
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

std::string dialog_text(GtkMessageDialog* dialog) {
  char* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// alert and confirm from the page are the app's own dialogs, titled with its name, with the
// whole text, answered as the user answers them.
TEST_F(Bridge, AlertAndConfirmAreTheAppsOwnDialogs) {
  const std::string long_text =
      "The saved data could not be read. It was kept unchanged under the key vorn-todo-data-unreadable-2026-12-17 "
      "so nothing is lost; the app starts with an empty document and you can restore a backup from Settings.";
  struct dialog_case {
    const char* name;
    const char* call;
    const char* theme;
    int response;
    json answer;
  };
  const dialog_case cases[] = {
      {"alert", "alert", "system", GTK_RESPONSE_OK, nullptr},
      {"confirm accepted", "confirm", "dark", GTK_RESPONSE_OK, true},
      {"confirm cancelled", "confirm", "light", GTK_RESPONSE_CANCEL, false},
      {"confirm closed", "confirm", "system", GTK_RESPONSE_DELETE_EVENT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The theme is chosen as the user does, in the settings.
    ASSERT_EQ(run_in_page(main_view(), std::string("const select = document.getElementById('theme-select'); "
                                                   "select.value = '") + c.theme + "'; "
                                           "select.dispatchEvent(new Event('change')); "
                                           "await new Promise((r) => setTimeout(r, 300)); "
                                           "window.__answer = 'pending'; setTimeout(() => { "
                                           "window.__answer = " + c.call + "(" + json(long_text).dump() +
                                           ") ?? null; }, 0); return true;"),
              (json{{"ok", true}}));
    GtkMessageDialog* dialog = open_message_dialog();
    ASSERT_NE(dialog, nullptr) << "no native dialog opened";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Vorn Do");
    EXPECT_EQ(dialog_text(dialog), long_text);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), s_app->shell()->find_window("main")->window);
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_EQ(dark == TRUE, std::string(c.theme) == "dark");
    wait_until([] { return false; }, 300ms);
    shoot(std::string("dialog-") + c.call + "-" + c.theme);
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    json answer;
    ASSERT_TRUE(wait_until([&] {
      answer = run_in_page(main_view(), "return window.__answer;");
      return answer != json{{"ok", "pending"}};
    }));
    EXPECT_EQ(answer, (json{{"ok", c.answer}}));
  }
  EXPECT_EQ(run_in_page(main_view(), "return braelAPI.invoke('set_theme_preference', {theme: 'blue'});"),
            (json{{"error", "Unknown theme: blue"}}));
  run_in_page(main_view(), "const s = document.getElementById('theme-select'); s.value = 'system'; "
                           "s.dispatchEvent(new Event('change')); localStorage.removeItem('theme'); return true;");
}

TEST_F(Bridge, SecondLaunchForwardsOnlyTheFirstDeepLink) {
  ASSERT_EQ(run_in_page(main_view(), R"js(
    window.__links = [];
    await braelAPI.onEvent('deep-link-received', (a, b) => window.__links.push(b));
    return true;)js"),
            (json{{"ok", true}}));
  struct launch_case {
    const char* name;
    std::vector<std::string> args;
    json expected;
  };
  const launch_case cases[] = {
      {"sign-in callback", {"vorndo://oauth-callback"}, {"vorndo://oauth-callback"}},
      {"first of two", {"--x", "vorndo://a?code=1", "vorndo://b"}, {"vorndo://a?code=1"}},
      {"exactly the prefix", {"vorndo://"}, {"vorndo://"}},
      {"capitals, space, one slash", {"VORNDO://x", " vorndo://x", "vorndo:/x"}, json::array()},
      {"no arguments", {}, json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_in_page(main_view(), "window.__links = []; return true;");
    auto second = launch_app(*g_desktop, {}, c.args);
    EXPECT_EQ(second->wait(), 0);
    EXPECT_EQ(run_in_page(main_view(), "await new Promise(r => setTimeout(r, 300)); return window.__links;"),
              (json{{"ok", c.expected}}));
  }
}

}  // namespace
}  // namespace vorn::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // The program under test runs in this process, so this process joins the private desktop.
  vorn::testing::desktop desk;
  for (const auto& [key, value] : desk.environment()) g_setenv(key.c_str(), value.c_str(), TRUE);
  vorn::testing::g_desktop = &desk;
  int result = RUN_ALL_TESTS();
  // GTK cannot outlive its X server, and the desktop's processes end with this one anyway, so
  // leave at once instead of tearing the windows down.
  std::error_code ec;
  std::filesystem::remove_all(desk.home(), ec);
  std::fflush(nullptr);
  _exit(result);
}
