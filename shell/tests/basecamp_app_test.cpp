// The Basecamp connection in the real program under Xvfb, against the fake Basecamp on 127.0.0.1 and a
// real Secret Service (gnome-keyring on the test's private session bus). The test plays the browser: the
// program hands the authorisation address to a fake browser, the test follows it to the token function,
// and launches `vorn-do vorndo://oauth-callback?...` as a second instance.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app_harness.h"
#include "page_script.h"
#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"

namespace vorn::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Signs the program in to a fake Basecamp and follows one linked list through edits on both sides,
// with the program running inside this process. main first lays out the surroundings: a fake
// browser, an unlocked keyring, the fake server, the environment variables and a log handler, and
// then runs the tests. The fixture starts the program after that, so it comes up with these
// settings in place. The test reaches the page through run_in_page, plays the browser through http
// and steers the fake server through control. Two globals link main with the test: the server's
// origin, set before the tests run, and the collected native log.
std::string g_origin;
// Grows through keep_log_cb for the whole run and is never cleared, so the checks at the end of
// the test also cover what was logged during start-up.
std::string g_native_log;

// Failure shows in the values, not as an exception: status stays 0 when the address cannot be
// parsed, and location and body stay empty when the answer has none.
struct http_answer {
  int status = 0;
  std::string location;
  std::string body;
};

// One request, without following redirects: the test is the browser and looks at each hop.
http_answer http(const std::string& method, const std::string& url, const std::string& body = {}) {
  // Created on the first call and kept until the process ends, so the requests of the whole run go
  // through one session.
  static SoupSession* session = soup_session_new();
  http_answer out;
  SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
  if (!msg) return out;
  soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
  if (!body.empty()) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
    g_bytes_unref(bytes);
  }
  // Blocks until the answer is complete, and gives null when the exchange fails; the body then
  // stays empty and nothing is released below.
  GBytes* answer = soup_session_send_and_read(session, msg, nullptr, nullptr);
  out.status = static_cast<int>(soup_message_get_status(msg));
  if (const char* loc = soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location")) out.location = loc;
  if (answer) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
    out.body.assign(data, size);
    g_bytes_unref(answer);
  }
  g_object_unref(msg);
  return out;
}

// A null body sends a request without content, as the GET calls do. Parsing runs with exceptions
// off, so an empty or broken answer becomes a discarded value instead of throwing here.
json control(const std::string& method, const std::string& path, const json& body = nullptr) {
  auto answer = http(method, g_origin + path, body.is_null() ? std::string() : body.dump());
  return json::parse(answer.body, nullptr, false);
}

// A file that does not exist gives the same empty string as an empty one, so a caller can poll
// with it while another process has yet to write.
std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The child inherits this process's environment, including what main has set with g_setenv by
// then. Its error output is dropped, and a program that cannot be started gives an empty string.
std::string run_capture(const std::vector<std::string>& argv, const std::string& input = {}) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  std::vector<const char*> args;
  for (const auto& a : argv) args.push_back(a.c_str());
  // spawnv finds the end of the list by this null. The other entries point into argv's strings,
  // which therefore have to outlive the call.
  args.push_back(nullptr);
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, args.data(), nullptr);
  g_object_unref(launcher);
  if (!process) return {};
  char* out = nullptr;
  // Writes the input, closes the pipe and reads until the child is done. Closing matters for a
  // tool that reads its input to the end, and doing both together avoids a standstill on a full
  // pipe.
  g_subprocess_communicate_utf8(process, input.c_str(), nullptr, &out, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  g_object_unref(process);
  return text;
}

// The qualified name is needed, because this one-argument function hides the two-argument one from
// an unqualified call. The probe names the function that the test calls later.
bool page_ready(WebKitWebView* view) { return vorn::testing::page_ready(view, "typeof syncBasecampList === 'function'"); }

// One program serves the whole suite through static members, so page, keyring and server state
// would carry over from one test to the next.
class BasecampApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application is built on a reference to the context, so the context comes first here and
    // goes last in TearDownTestSuite.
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
  static app_context* s_context;
  static shell::application* s_app;
};

app_context* BasecampApp::s_context = nullptr;
shell::application* BasecampApp::s_app = nullptr;

// The steps build on each other: the callback needs the address the browser got, the
// synchronisation needs the connection, and the search for leaks needs the tokens read from the
// keyring.
TEST_F(BasecampApp, SignInRoundTripThenALinkedListStaysInStep) {
  // Every page log line is kept, to look for tokens in it afterwards.
  ASSERT_EQ(run_in_page(main_view(), R"js(
    window.__logs = [];
    for (const level of ['log', 'warn', 'error', 'info']) {
      const real = console[level].bind(console);
      console[level] = (...args) => { window.__logs.push(args.map(String).join(' ')); real(...args); };
    }
    document.getElementById('settings-btn').click();
    document.getElementById('oauth-connect-btn').click();
    return true;)js"),
            (json{{"ok", true}}));

  // The program handed the authorisation address to the browser.
  fs::path opened = g_desktop->home() / "opened.txt";
  // The shell script's redirection creates the file before printf fills it, so existence alone
  // would let the test read an empty address.
  ASSERT_TRUE(wait_until([&] { return fs::exists(opened) && !read_file(opened).empty(); }))
      << "the browser was not asked to open the authorisation page";
  std::string address = read_file(opened);
  // Cuts the newline the fake browser adds: in "abc\n" the last other character is at 2, so
  // everything from 3 on goes.
  address.erase(address.find_last_not_of("\n") + 1);
  ASSERT_TRUE(address.starts_with(g_origin + "/authorization/new?type=web_server&client_id=test-client&redirect_uri="))
      << address;
  ASSERT_NE(address.find("&state="), std::string::npos);

  std::string current = address;
  // The bound of four requests keeps a redirect loop from running forever; the check after the
  // loop then fails and shows the last address.
  for (int hop = 0; hop < 4 && !current.starts_with("vorndo://"); ++hop) {
    auto answer = http("GET", current);
    ASSERT_EQ(answer.status, 302) << current;
    current = answer.location;
  }
  ASSERT_TRUE(current.starts_with("vorndo://oauth-callback?")) << current;

  // Full debug output makes the second instance as talkative as it can be, which gives the later
  // token search in its log something to work on.
  auto second = launch_app(*g_desktop, {{"G_MESSAGES_DEBUG", "all"}}, {current});
  EXPECT_EQ(second->wait(), 0);
  ASSERT_TRUE(wait_until([&] {
    // A script error has no "ok" member, so value falls back to false and the polling goes on.
    return run_in_page(main_view(), "return basecampConfig.isConnected === true;").value("ok", false);
  })) << "the callback did not connect";
  EXPECT_EQ(run_in_page(main_view(), "return document.getElementById('bc-account-info').textContent;"),
            (json{{"ok", "Account ID: 4100001 (ada@example.com)"}}));
  EXPECT_EQ(run_in_page(main_view(), "return basecampSecretsPersistent;"), (json{{"ok", true}}));
  if (const char* shots = g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(std::string(shots) + "/basecamp-connected.png");

  // The tokens are in the keyring, and nowhere else.
  json keyring = json::parse(run_capture({"secret-tool", "lookup", "service", "basecamp"}), nullptr, false);
  ASSERT_TRUE(keyring.is_object()) << "nothing in the keyring";
  std::string access = keyring.value("accessToken", "");
  std::string refresh = keyring.value("refreshToken", "");
  // An empty token would be found at position 0 of every text, and the searches at the end would
  // fail for the wrong reason.
  ASSERT_FALSE(access.empty());
  ASSERT_FALSE(refresh.empty());

  // A linked list: edits on both sides meet.
  json setup = control("POST", "/__control/setup", {{"projectName", "Launch"}, {"listName", "Tasks"}});
  auto project_id = setup["projectId"].get<long>();
  auto list_id = setup["listId"].get<long>();
  control("POST", "/__control/todos", {{"listId", list_id}, {"content", "Written on Basecamp"}});
  // Builds the list straight in the page's own data, then awaits the synchronisation, so the texts
  // returned are those after the remote task has come in.
  std::string link = "tabs.tab_bc = {id: 'tab_bc', name: 'Launch', tasks: [], basecampProjectId: " +
                     std::to_string(project_id) + ", basecampListId: " + std::to_string(list_id) +
                     ", remindersListId: null, groupId: currentGroupId}; saveData(); switchToTab('tab_bc');"
                     " await syncBasecampList('tab_bc'); return tabs.tab_bc.tasks.map(t => t.text);";
  EXPECT_EQ(run_in_page(main_view(), link), (json{{"ok", {"Written on Basecamp"}}}));

  run_in_page(main_view(), R"js(
    const input = document.getElementById('new-task-input');
    input.value = 'Written in Vorn Do';
    input.dispatchEvent(new Event('input', {bubbles: true}));
    input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
    return true;)js");
  auto remote_texts = [&] {
    std::vector<std::string> out;
    json state = control("GET", "/__control/state");
    for (const auto& todo : state["todos"])
      if (todo["listId"] == list_id) out.push_back(todo["content"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(wait_until([&] { return remote_texts().size() == 2; }))
      << "the new task did not reach Basecamp: "
      << control("GET", "/__control/state")["todos"].dump();
  EXPECT_EQ(remote_texts(), (std::vector<std::string>{"Written in Vorn Do", "Written on Basecamp"}));

  // Completed on Basecamp, then synchronised.
  json state = control("GET", "/__control/state");
  long remote_id = 0;
  for (const auto& todo : state["todos"])
    if (todo["content"] == "Written on Basecamp") remote_id = todo["id"].get<long>();
  // The date lies far after the time of the run, so the remote edit is newer than what the page
  // has stamped on its own copy.
  control("PUT", "/__control/todos/" + std::to_string(remote_id),
          {{"completed", true}, {"updated_at", "2099-01-01T00:00:00.000Z"}});
  EXPECT_EQ(run_in_page(main_view(), "await syncBasecampList('tab_bc'); return tabs.tab_bc.tasks.find(t => t.text === "
                                     "'Written on Basecamp').completed;"),
            (json{{"ok", true}}));

  if (const char* shots = g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(std::string(shots) + "/basecamp-linked-list.png");

  // No token in local storage, an exported backup, the page's log lines, or the native log lines.
  json storage = run_in_page(main_view(), "return JSON.stringify(Object.assign({}, localStorage));");
  json backup = run_in_page(main_view(), "return buildBackupText(localStorage.getItem(STORAGE_KEY), "
                                         "collectPlanDataForBackup(), collectUiPrefsForBackup());");
  json logs = run_in_page(main_view(), "return window.__logs.join('\\n');");
  std::string second_log = read_file(g_desktop->home() / "vorn-do.log");
  for (const auto* token : {&access, &refresh}) {
    EXPECT_EQ(storage.dump().find(*token), std::string::npos) << "token in local storage";
    EXPECT_EQ(backup.dump().find(*token), std::string::npos) << "token in the backup";
    EXPECT_EQ(logs.dump().find(*token), std::string::npos) << "token in the page's log";
    EXPECT_EQ(g_native_log.find(*token), std::string::npos) << "token in the program's log";
    EXPECT_EQ(second_log.find(*token), std::string::npos) << "token in the second instance's log";
  }
  // The primary instance logged the callback, without its query.
  EXPECT_NE(g_native_log.find("Received URL from new instance: vorndo://oauth-callback\n"), std::string::npos) << g_native_log;
  // Also shows that the console wrapper did collect lines, without which the absence of tokens
  // there would prove nothing.
  EXPECT_NE(logs.dump().find("SUCCESS - Tokens received via deep link"), std::string::npos);
}

}  // namespace
}  // namespace vorn::testing

namespace {

void keep_log_cb(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  vorn::testing::g_native_log += message;
  vorn::testing::g_native_log += '\n';
}

// A browser that only notes what it was asked to open.
void install_fake_browser(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  fs::create_directories(home / ".local/share/applications");
  fs::path script = home / "fake-browser.sh";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is made executable. It appends, so a second opened address would show as a second line.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home / "opened.txt").string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(home / ".local/share/applications/fake-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" << script.string() << " %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  // Makes the fake browser the default for web addresses, so the choice does not fall to a browser
  // installed on the machine.
  std::ofstream(home / ".config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n";
}

}  // namespace

int main(int argc, char** argv) {
  vorn::testing::run_tests_in_private_desktop(argc, argv, [](vorn::testing::desktop& desk) {
    install_fake_browser(desk.home());

    // A real Secret Service on the private bus, with an unlocked login keyring.
    std::string keyring_env =
        vorn::testing::run_capture({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, "x");
    // The daemon prints NAME=value lines. Each is split at its first equals sign, so "A=b=c" sets
    // A to "b=c", and goes into this process's environment for the program and later children.
    std::istringstream lines(keyring_env);
    for (std::string line; std::getline(lines, line);) {
      auto eq = line.find('=');
      if (eq != std::string::npos) g_setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), TRUE);
    }

    vorn::testing::child_process fake({"node", FAKE_BASECAMP_SCRIPT}, desk.environment(),
                                      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    // The server's first line is JSON with its origin. Reading it here holds the tests back until
    // the address is known.
    auto ready = nlohmann::json::parse(fake.read_line(), nullptr, false);
    if (!ready.is_object() || !ready["origin"].is_string()) {
      std::fprintf(stderr, "the fake Basecamp did not start\n");
      return 1;
    }
    vorn::testing::g_origin = ready["origin"].get<std::string>();
    const std::string origin = vorn::testing::g_origin;
    for (auto [key, value] : std::map<std::string, std::string>{{"BASECAMP_CLIENT_ID", "test-client"},
                                                                {"VORN_BASECAMP_AUTH_URL", origin},
                                                                {"VORN_BASECAMP_API_URL", origin},
                                                                {"VORN_SIGNIN_URL", origin + "/auth"}})
      g_setenv(key.c_str(), value.c_str(), TRUE);
    // Takes messages of all levels in the program's log domain, debug included, which GLib's
    // default handler would leave out unless asked.
    g_log_set_handler("vorn-do", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                      keep_log_cb, nullptr);

    return RUN_ALL_TESTS();
  });
}
