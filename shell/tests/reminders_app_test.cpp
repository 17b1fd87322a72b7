// The reminders store in the real program: the program runs in this process on a private X
// server and session bus, finds the helper next to itself, and a list linked to the store
// stays in step while todoman edits the same store, both ways.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app_harness.h"
#include "page_script.h"
#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"

namespace vorn::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json page_value(WebKitWebView* view, const std::string& body) {
  json r = run_in_page(view, body);
  EXPECT_TRUE(r.contains("ok")) << r.dump();
  return r.value("ok", json());
}

class ReminderStore : public ::testing::Test {
 protected:
  void SetUp() override {
    m_store = g_desktop->home() / "reminders";
    g_setenv("VORN_REMINDERS_DIR", m_store.c_str(), TRUE);
    fs::create_directories(g_desktop->home() / ".config" / "todoman");
    std::ofstream(g_desktop->home() / ".config" / "todoman" / "config.py")
        << "path = \"" << m_store.string() << "/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n";
    m_context = std::make_unique<app_context>(build_context());
    m_app = std::make_unique<shell::application>(*m_context);
    ASSERT_TRUE(m_app->start({"vorn-do"}));
    ASSERT_TRUE(wait_until([&] {
      WebKitWebView* v = view();
      if (webkit_web_view_is_loading(v)) return false;
      return run_in_page(v, "return document.readyState === 'complete' && typeof syncRemindersList === 'function';")
          .value("ok", false);
    }, 120s)) << "the page never became ready";
  }

  WebKitWebView* view() { return m_app->shell()->find_window("main")->view; }

  json todoman(std::vector<std::string> args) {
    args.insert(args.begin(), {"todoman", "--porcelain"});
    auto env = g_desktop->environment();
    env["LC_ALL"] = "C.UTF-8";
    env["TZ"] = "UTC";
    child_process p(args, env, G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    std::string out, line;
    while (!(line = p.read_line()).empty()) out += line;
    EXPECT_EQ(p.wait(), 0);
    return json::parse(out.empty() ? "null" : out, nullptr, false);
  }

  // Summary -> completed, as todoman sees the store.
  std::map<std::string, bool> todoman_view() {
    std::map<std::string, bool> seen;
    for (const auto& t : todoman({"list", "--status", "ANY"})) seen[t["summary"]] = t["completed"];
    return seen;
  }
  int todoman_id(const std::string& summary) {
    for (const auto& t : todoman({"list", "--status", "ANY"}))
      if (t["summary"] == summary) return t["id"];
    ADD_FAILURE() << "todoman does not see " << summary;
    return -1;
  }

  // Text -> completed, as the linked list shows it.
  std::map<std::string, bool> app_view() {
    std::map<std::string, bool> seen;
    json tasks = page_value(view(), "return tabs[linkedListId()].tasks;");
    for (const auto& t : tasks) seen[t["text"]] = t["completed"];
    return seen;
  }

  void click_sync_and_wait() {
    ASSERT_EQ(page_value(view(), R"js(
      document.querySelector('#sync-btn').click();
      await new Promise((r) => setTimeout(r, 50));
      while (document.querySelector('#sync-btn').classList.contains('spinning')) await new Promise((r) => setTimeout(r, 50));
      return true;)js"),
              true);
  }

  fs::path m_store;
  std::unique_ptr<app_context> m_context;
  std::unique_ptr<shell::application> m_app;
};

TEST_F(ReminderStore, ALinkedListStaysInStepWithTodomanBothWays) {
  // Connect in the settings dialog, then make a list linked to the store's first list.
  ASSERT_EQ(page_value(view(), R"js(
    window.linkedListId = () => Object.keys(tabs).find((id) => tabs[id].remindersListId);
    document.querySelector('#settings-btn').click();
    document.querySelector('#reminders-connect-btn').click();
    while (!remindersConfig.isConnected) await new Promise((r) => setTimeout(r, 50));
    document.querySelector('#close-settings-btn').click();
    document.querySelector('.add-tab-btn-subtle').click();
    const picker = document.querySelector('#reminders-list-select');
    while (picker.options.length < 2) await new Promise((r) => setTimeout(r, 50));
    picker.value = picker.options[1].value;
    picker.dispatchEvent(new Event('change'));
    document.querySelector('#create-tab-btn').click();
    return [picker.options[1].textContent, document.querySelector('#tab-name-input').value];)js"),
            json::array({"Reminders", ""}));

  // todoman adds two; a sync brings them in.
  todoman({"new", "-l", "Reminders", "--priority", "0", "Bought in todoman"});
  todoman({"new", "-l", "Reminders", "--priority", "0", "Also from todoman"});
  click_sync_and_wait();
  EXPECT_EQ(app_view(), (std::map<std::string, bool>{{"Also from todoman", false}, {"Bought in todoman", false}}));

  // The app adds one (a sync makes it), ticks one and renames the other: todoman sees all three.
  ASSERT_EQ(page_value(view(), R"js(
    addTask('Added in the app');
    const list = tabs[linkedListId()];
    toggleTask(list.tasks.find((t) => t.text === 'Bought in todoman').id);
    _saveTaskText(list.tasks.find((t) => t.text === 'Also from todoman').id, 'Renamed in the app');
    return true;)js"),
            true);
  click_sync_and_wait();
  EXPECT_EQ(todoman_view(), (std::map<std::string, bool>{
                                {"Added in the app", false}, {"Bought in todoman", true}, {"Renamed in the app", false}}));
  if (g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(fs::path(g_getenv("VORN_TEST_SHOTS")) / "reminders-linked-list.png");

  // todoman completes one, deletes one and adds one; the app follows.
  todoman({"done", std::to_string(todoman_id("Added in the app"))});
  todoman({"delete", "--yes", std::to_string(todoman_id("Renamed in the app"))});
  todoman({"new", "-l", "Reminders", "--priority", "0", "Late from todoman"});
  click_sync_and_wait();
  EXPECT_EQ(app_view(), (std::map<std::string, bool>{
                            {"Added in the app", true}, {"Bought in todoman", true}, {"Late from todoman", false}}));

  // The app deletes one and reopens one; nothing else changes on either side.
  ASSERT_EQ(page_value(view(), R"js(
    const list = tabs[linkedListId()];
    deleteTask(list.tasks.find((t) => t.text === 'Late from todoman').id);
    toggleTask(list.tasks.find((t) => t.text === 'Bought in todoman').id);
    return true;)js"),
            true);
  click_sync_and_wait();
  std::map<std::string, bool> both{{"Added in the app", true}, {"Bought in todoman", false}};
  EXPECT_EQ(todoman_view(), both);
  EXPECT_EQ(app_view(), both);
  if (g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(fs::path(g_getenv("VORN_TEST_SHOTS")) / "reminders-in-step.png");
}

}  // namespace
}  // namespace vorn::testing

int main(int argc, char** argv) {
  vorn::testing::run_tests_in_private_desktop(argc, argv, [](vorn::testing::desktop&) { return RUN_ALL_TESTS(); });
}
