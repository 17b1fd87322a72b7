// The page API in real windows: calls from the page reach the dispatcher and the shell's
// operations with the calling window's label, events reach every window, and the program's
// own commands answer as the command table says. The program runs inside this test process,
// on a private X server and session bus.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "app_harness.h"
#include "page_script.h"
#include "lib/command_table.h"
#include "lib/context.h"
#include "platform/application.h"
#include "platform/gtk_shell.h"
#include "platform/http_request.h"
#include "platform/shell_rules.h"

namespace vorn::testing {
namespace {

using nlohmann::json;

// A script line that waits (up to 45 s) until the page-side condition holds; events travel to the
// page asynchronously, and a loaded machine may take its time.
std::string await_in_page(const std::string& condition) {
  // Gives a complete loop statement, so callers append what comes next, as in await_in_page("x >
  // 0") + "return x;". The condition is put inside a negation and has to be an expression. Running
  // out of time raises no error: the appended statement runs anyway, and the caller's comparison
  // shows what was missing.
  return "for (const end = Date.now() + 45000; !(" + condition +
         ") && Date.now() < end;) await new Promise(r => setTimeout(r, 20));";
}

// Gives the test desktop the stack's family "Cantarell": a copy of the machine's sans-serif font
// under that name, through the user's own fontconfig setup. The copy is renamed as fontconfig
// scans it, so it is a font of that family like any other.
void give_desktop_a_family_of_the_stack(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  // The copy gets a folder of its own because the configuration below picks fonts by folder;
  // whatever lies in it is renamed.
  const fs::path fonts = home / "test-fonts";
  fs::create_directories(fonts);
  fs::create_directories(home / ".config/fontconfig");
  gchar* file = nullptr;
  // The format asks for the bare path with no newline, so the output can be used as a file name as
  // it stands. A tool that cannot be started and an empty answer both stop the run here, before
  // tests that need the font.
  if (!g_spawn_command_line_sync("fc-match -f %{file} sans-serif", &file, nullptr, nullptr, nullptr) || !file || !*file)
    throw std::runtime_error("fc-match found no sans-serif font to copy");
  fs::copy_file(file, fonts / fs::path(file).filename(), fs::copy_options::overwrite_existing);
  g_free(file);
  std::ofstream conf(home / ".config/fontconfig/fonts.conf");
  // The folder is added to the search, and the scan rule applies to files whose path contains it,
  // so the machine's own fonts keep their names. The stream closes at the end of the function,
  // which completes the file before the tests start.
  conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
       << "  <dir>" << fonts.string() << "</dir>\n"
       << "  <match target=\"scan\">\n"
       << "    <test name=\"file\" compare=\"contains\"><string>" << fonts.string() << "/</string></test>\n"
       << "    <edit name=\"family\" mode=\"assign\" binding=\"same\"><string>Cantarell</string></edit>\n"
       << "  </match>\n</fontconfig>\n";
}

// Starts a script in a page; done gets what run_in_page would answer. Nothing waits here, so a
// caller can chain calls with no pause between them.
void start_in_page(WebKitWebView* view, const std::string& body, std::function<void(json)> done) {
  // The body becomes an async function of its own, so its return ends just that function and its
  // value lands under "ok". "return 1;" gives {"ok": 1}, and throw 'x' gives {"error": "x"}; for
  // an Error object the message is taken.
  std::string wrapped = "try { return {ok: await (async () => { " + body +
                        " })()}; } catch (e) { return {error: String(e && e.message !== undefined ? e.message : e)}; }";
  // The script finishes after this function has returned, so the callback lives on the heap. The
  // completion takes it into a unique_ptr, which frees it once it has run.
  auto* callback = new std::function<void(json)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::function<void(json)>> cb(static_cast<std::function<void(json)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        json result;
        // No value means that WebKit could not run the script to its end, for example because the
        // web process is gone. The caller gets that in the same "error" form as an exception
        // thrown in the page.
        if (!value) {
          result = {{"error", std::string("script failed: ") + error->message}};
          g_error_free(error);
        } else {
          char* text = jsc_value_to_json(value, 0);
          // A value without a JSON form gives no text, and the result is then null instead of a
          // parse error.
          result = text ? json::parse(text) : json();
          g_free(text);
          g_object_unref(value);
        }
        (*cb)(std::move(result));
      },
      callback);
}

// Ready means here that the page's braelAPI object exists, since most scripts below go through it.
// The call is qualified because this function hides the two-argument one of the same name.
bool page_ready(WebKitWebView* view) { return vorn::testing::page_ready(view, "typeof braelAPI === 'object'"); }

// A web server on 127.0.0.1 at a port of the system's choosing, counting the requests it gets.
class loopback_server {
 public:
  // Handler and listener both run on this thread's main context, so the server answers while a
  // test is polling and the counter needs no lock. The null path makes the one handler serve all
  // addresses.
  loopback_server() : m_server(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(m_server, nullptr, handle_cb, this, nullptr);
    if (!soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr))
      throw std::runtime_error("cannot listen on the loopback address");
    // Port 0 leaves the choice to the system, so the real address has to be read back from the
    // server. Listening on IPv4 alone leaves one entry, the first.
    GSList* uris = soup_server_get_uris(m_server);
    char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
    m_root = base;
    g_free(base);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (m_root.back() == '/') m_root.pop_back();
  }
  ~loopback_server() { g_object_unref(m_server); }
  const std::string& root() const { return m_root; }
  int requests() const { return m_requests; }

 private:
  static void handle_cb(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
    auto* self = static_cast<loopback_server*>(data);
    // Counted before the path is looked at, so requests that end in a 404 count too, and zero
    // means that nothing arrived.
    ++self->m_requests;
    std::string_view p = path;
    SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(msg);
    // The query table is null when the address has no query. libsoup has already decoded the
    // values, so "to" is a whole address again. A /redirect without it falls through to the 404.
    const char* to = query ? static_cast<const char*>(g_hash_table_lookup(query, "to")) : nullptr;
    if (p == "/redirect" && to) {
      soup_server_message_set_redirect(msg, 302, to);
    } else if (p == "/data.json") {
      const char* auth = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
      // Echoes the Authorization header the server saw, with an empty text for none, which is how
      // a test tells that it was dropped. The header is put into the JSON unescaped, so test
      // values must not contain quotes or backslashes.
      std::string body = std::string(R"({"auth":")") + (auth ? auth : "") + R"("})";
      // The body is a local string, so libsoup has to copy it; the literals in the other branches
      // outlive the answer and are passed as static memory with their exact lengths.
      soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
      soup_server_message_set_status(msg, 200, nullptr);
    } else if (p == "/page") {
      soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, "<p>elsewhere</p>", 16);
      soup_server_message_set_status(msg, 200, nullptr);
    } else if (p == "/big" || p == "/big-unannounced") {
      // One byte past the limit; the second way without a length, so it must be counted.
      std::string body(shell::k_http_body_limit + 1, 'x');
      if (p == "/big-unannounced") soup_message_headers_set_encoding(response_headers, SOUP_ENCODING_CHUNKED);
      soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, body.data(), body.size());
      soup_server_message_set_status(msg, 200, nullptr);
    } else {
      soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "Not here", 8);
      soup_server_message_set_status(msg, 404, nullptr);
    }
  }

  SoupServer* m_server;
  std::string m_root;
  int m_requests = 0;
};

// One program runs for the whole suite and its windows stay open between tests, so a test has to
// undo what it changes in the main page, in storage or in the home folder. Tests that use the same
// label get the same window.
class Bridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application is constructed from a reference to this context, which is why
    // TearDownTestSuite deletes the application first.
    s_context = new app_context(build_context());
    s_app = new shell::application(*s_context);
    ASSERT_TRUE(s_app->start({"vorn-do"}));
    ASSERT_TRUE(wait_until([] { return page_ready(main_view()); }));
  }
  static void TearDownTestSuite() {
    delete s_app;
    delete s_context;
  }
  // Looks the view up anew at each call and dereferences the result directly, so the main window
  // has to be open.
  static WebKitWebView* main_view() { return s_app->shell()->find_window("main")->view; }
  // A window already open under the label is returned as earlier tests left it. Otherwise the
  // first configured window serves as the pattern, with a new label and a small size, and the call
  // returns once its page has the API.
  static WebKitWebView* open_window(const std::string& label) {
    if (auto* existing = s_app->shell()->find_window(label)) return existing->view;
    // A copy, so the changed label and size do not reach the context's own entry, which other
    // tests use as their pattern.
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
  // Names have to match exactly: a capital or a trailing space makes an unknown command, and the
  // double space in that answer is the sent one plus the one of the message. Unknown keys are
  // ignored, while a missing key and a wrong type each have their own text.
  const call_case cases[] = {
      {"version", "return braelAPI.invoke('get_app_version', {});", {{"ok", "2.2.2"}}},
      {"version with extra keys", "return braelAPI.invoke('get_app_version', {x: 1});", {{"ok", "2.2.2"}}},
      {"capitalised name", "return braelAPI.invoke('Get_app_version', {});",
       {{"error", "Command Get_app_version not found"}}},
      {"trailing space", "return braelAPI.invoke('get_app_version ', {});",
       {{"error", "Command get_app_version  not found"}}},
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

// Wrong values for each kind of argument: every JSON type but the right one.
std::vector<std::pair<std::string, json>> wrong_values(arg_kind kind) {
  // Two samples are numbers, 5 and 0.5, and both drop out for a number argument, which leaves four
  // wrong values; the other kinds keep five. Null is not among them, because callers treat it
  // separately as a value left out.
  std::vector<std::pair<std::string, json>> all{{"text", "5"},         {"number", 5},      {"fraction", 0.5},
                                                {"true", true},       {"array", json::array({1})},
                                                {"object", {{"a", 1}}}};
  std::vector<std::pair<std::string, json>> out;
  for (auto& [name, value] : all) {
    bool right = (kind == arg_kind::text && value.is_string()) || (kind == arg_kind::number && value.is_number()) ||
                 (kind == arg_kind::yes_no && value.is_boolean()) || (kind == arg_kind::map && value.is_object());
    if (!right) out.emplace_back(name, value);
  }
  return out;
}

// Fills the arguments that come before the one under test, so that the decoder gets past them and
// complains about the intended one.
json right_value(arg_kind kind) {
  switch (kind) {
    case arg_kind::text:
      return "x";
    case arg_kind::number:
      return 1;
    case arg_kind::yes_no:
      return false;
    case arg_kind::map:
      return json::object();
  }
  // Reached just for a value outside the enumeration. The switch has no default, so a compiler can
  // point out a kind added later.
  return nullptr;
}

// One malformed call: the name sent, the arguments (or a huge text in their place) and the
// answer expected.
struct malformed_call {
  std::string label;
  std::string cmd;
  json args;
  // The page puts one shared text of k_huge characters in place of args, so the script sent to it
  // does not grow by a megabyte for each such call.
  bool huge_args = false;
  json expected;  // {"error": text}, or {"errorPrefix": text} when only the start is fixed
};

// 1,048,576 characters. The number is pasted into the page's script, where repeat builds the text.
constexpr std::size_t k_huge = 1024 * 1024;

// Every own command with arguments that are not an object, each argument of a wrong type (the
// ones before it right), required ones null or left out with only unknown members given. The
// answer is the decoder's own text, or "not found" for a command not built yet.
std::vector<malformed_call> malformed_command_calls(const dispatcher& commands) {
  std::vector<malformed_call> calls;
  for (const auto& command : command_table()) {
    std::string name(command.name);
    // Works out the answer with the decoder itself, so the test checks that its text reaches the
    // page unchanged. Should the arguments decode after all, the "unexpected" entry has neither
    // "error" nor "errorPrefix", and the case cannot pass.
    auto expect = [&](const json& args) {
      // Asked before decoding, since a command that is in the table but has no handler is answered
      // as not found, whatever its arguments are.
      if (!commands.handles(name)) return json{{"error", command_not_found(name)}};
      auto decoded = decode_args(command, args);
      return decoded.args ? json{{"unexpected", "the call decodes"}} : json{{"error", decoded.error}};
    };
    for (const auto& [what, args] : std::vector<std::pair<std::string, json>>{
             {"null", nullptr}, {"array", json::array({1, 2})}, {"number", 7}, {"text", "args"}}) {
      calls.push_back({name + " with " + what + " arguments", name, args, false, expect(args)});
    }
    // A one-letter text stands in for the huge one when the expected answer is worked out, which
    // relies on the decoder's message not depending on the text's content.
    calls.push_back({name + " with huge text arguments", name, nullptr, true, expect(json(std::string("x")))});
    // Collects right values as the loop goes on. For keys a and b the first calls send a wrong a
    // alone, the later ones a right a with a wrong b, so the error is about b and not about a
    // missing a.
    json before = json::object();
    bool has_required = false;
    for (const auto& arg : command.args) {
      std::string key(arg.key);
      for (const auto& [what, value] : wrong_values(arg.kind)) {
        json args = before;
        args[key] = value;
        calls.push_back({name + " with " + key + " as " + what, name, args, false, expect(args)});
      }
      // Null is tried just for required arguments, where it has to be refused like a missing one.
      if (!arg.optional) {
        has_required = true;
        json args = before;
        args[key] = nullptr;
        calls.push_back({name + " with " + key + " null", name, args, false, expect(args)});
      }
      before[key] = right_value(arg.kind);
    }
    // A command without required arguments would accept an object of unknown members, so this case
    // makes sense only when something is missing from it.
    if (has_required) {
      json args = {{"unknown", 1}, {"__proto__", {{"x", 1}}}};
      calls.push_back({name + " with only unknown members", name, args, false, expect(args)});
    }
  }
  return calls;
}

// The shell's page-API operations, granted or not, with the same kinds of bad arguments.
std::vector<malformed_call> malformed_operation_calls() {
  // Only the start is fixed: key and operation are known here, while the rest of the message,
  // which describes the offending value, is left open.
  auto invalid = [](const std::string& key, const std::string& op) {
    return json{{"errorPrefix", "invalid args `" + key + "` for command `" + op + "`: "}};
  };
  auto not_a_map = [](const std::string& op) {
    return json{{"errorPrefix", "invalid args for command `" + op + "`: invalid type: "}};
  };
  std::vector<malformed_call> calls;
  struct operation {
    std::string name;
    std::string first_key;  // empty: takes no arguments
  };
  for (const operation& op : std::vector<operation>{{"event.listen", "event"},
                                                    {"event.unlisten", "event"},
                                                    {"window.start_dragging", ""},
                                                    {"opener.open_url", "url"},
                                                    {"http.fetch", "url"}}) {
    std::string cmd = "brael:" + op.name;
    // An operation with a first key reports that key even when the arguments are no object at all;
    // one without keys can just say that the arguments have the wrong type.
    json expected = op.first_key.empty() ? not_a_map(op.name) : invalid(op.first_key, op.name);
    for (const auto& [what, args] : std::vector<std::pair<std::string, json>>{
             {"null", nullptr}, {"array", json::array({1})}, {"number", 7}, {"text", "args"}})
      calls.push_back({op.name + " with " + what + " arguments", cmd, args, false, expected});
    calls.push_back({op.name + " with huge text arguments", cmd, nullptr, true, expected});
    // With no keys to get wrong, the arguments that are not an object are the only bad ones for
    // this operation.
    if (op.first_key.empty()) continue;
    for (const auto& [what, value] : wrong_values(arg_kind::text))
      calls.push_back({op.name + " with " + op.first_key + " as " + what, cmd, {{op.first_key, value}}, false,
                       invalid(op.first_key, op.name)});
    calls.push_back({op.name + " with " + op.first_key + " null", cmd, {{op.first_key, nullptr}}, false,
                     invalid(op.first_key, op.name)});
    calls.push_back({op.name + " with only unknown members", cmd, {{"unknown", 1}}, false,
                     invalid(op.first_key, op.name)});
  }
  // A well-formed address, so the check of the url passes and the answer is about the method, body
  // or headers sent with it.
  const std::string url = "http://127.0.0.1:9/x";
  for (const auto& [what, value] : wrong_values(arg_kind::text)) {
    calls.push_back({"http.fetch with method as " + what, "brael:http.fetch", {{"url", url}, {"method", value}}, false,
                     invalid("method", "http.fetch")});
    calls.push_back({"http.fetch with body as " + what, "brael:http.fetch", {{"url", url}, {"body", value}}, false,
                     invalid("body", "http.fetch")});
  }
  for (const auto& [what, value] : wrong_values(arg_kind::map))
    calls.push_back({"http.fetch with headers as " + what, "brael:http.fetch", {{"url", url}, {"headers", value}},
                     false, invalid("headers", "http.fetch")});
  // A line break inside a method or header value would start a new header line in the request, so
  // such values have to be refused as arguments. The other entries are an empty method, header
  // values that are not text and a header name with a space.
  const std::vector<std::pair<std::string, json>> bad_fetches{
      {"a method with a line break", {{"url", url}, {"method", "GET\r\nX-Injected: 1"}}},
      {"an empty method", {{"url", url}, {"method", ""}}},
      {"a header that is a number", {{"url", url}, {"headers", {{"Authorization", 5}}}}},
      {"a header that is null", {{"url", url}, {"headers", {{"Authorization", nullptr}}}}},
      {"a header value with a line break", {{"url", url}, {"headers", {{"A", "b\r\nX-Injected: 1"}}}}},
      {"a header name with a space", {{"url", url}, {"headers", {{"A B", "c"}}}}},
  };
  for (const auto& [what, args] : bad_fetches) {
    // Each entry has, besides the url, either a method or headers, so the presence of a method
    // decides which key the error has to name.
    std::string key = args.contains("method") ? "method" : "headers";
    calls.push_back({"http.fetch with " + what, "brael:http.fetch", args, false, invalid(key, "http.fetch")});
  }
  // Not granted to any window, and granted but not in this shell.
  calls.push_back({"clipboard with null arguments", "brael:clipboard.write_text", nullptr, false,
                   {{"error", "Command clipboard.write_text not allowed by ACL"}}});
  calls.push_back({"unknown operation", "brael:nothing.here", {{"x", 1}}, false,
                   {{"error", "Command nothing.here not allowed by ACL"}}});
  return calls;
}

TEST_F(Bridge, MalformedCallsGetAnErrorAndTheProgramKeepsRunning) {
  auto calls = malformed_command_calls(s_app->commands());
  auto operations = malformed_operation_calls();
  calls.insert(calls.end(), operations.begin(), operations.end());
  // This entry and the next have to stay the last two, because the page fills in their names by
  // position from the end. The expected start is short since the answer repeats a name of a
  // million characters.
  calls.push_back({"a huge command name", "", json::object(), false, {{"errorPrefix", "Command xxxx"}}});
  calls.push_back({"a command name that is not text", "", json::object(), false,
                   {{"error", "Invalid call: it needs a command name"}}});
  // Just the fields the page needs are sent; labels and expected answers stay here and are matched
  // by index afterwards.
  json sent = json::array();
  for (const auto& call : calls) sent.push_back({{"cmd", call.cmd}, {"args", call.args}, {"huge", call.huge_args}});
  // The last two names are filled in by the page: a huge text, and a number.
  auto answers = run_in_page(main_view(), "const calls = " + sent.dump() + R"js(;
    const huge = 'x'.repeat()js" + std::to_string(k_huge) + R"js();
    calls[calls.length - 2].cmd = huge;
    calls[calls.length - 1].cmd = 5;
    const answers = [];
    for (const c of calls) {
      try {
        const value = await window.__BRAEL__.invoke(c.cmd, c.huge ? huge : c.args);
        answers.push({ok: value});
      } catch (e) {
        const text = String(e && e.message !== undefined ? e.message : e);
        answers.push({error: text.length > 200 ? text.slice(0, 200) : text});
      }
    }
    return answers;)js", 300s);
  ASSERT_TRUE(answers.contains("ok")) << answers.dump().substr(0, 500);
  // Checked before the loop, which pairs answers and calls by index.
  ASSERT_EQ(answers["ok"].size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].label);
    const json& answer = answers["ok"][i];
    ASSERT_TRUE(answer.contains("error")) << "answered " << answer.dump();
    // The page cuts error texts to 200 characters before returning them, so an exact expectation
    // has to fit into that length; longer ones are compared by their start.
    if (calls[i].expected.contains("error")) {
      EXPECT_EQ(answer["error"], calls[i].expected["error"]);
    } else {
      EXPECT_TRUE(answer["error"].get<std::string>().starts_with(calls[i].expected["errorPrefix"].get<std::string>()))
          << answer["error"];
    }
  }
  std::printf("%zu malformed calls answered with errors\n", calls.size());
  // Still running, and still answering.
  EXPECT_EQ(run_in_page(main_view(), "return braelAPI.getAppVersion();"), (json{{"ok", "2.2.2"}}));
  // The answer above came from the page; this adds that the shell still keeps the window too.
  EXPECT_NE(s_app->shell()->find_window("main"), nullptr);
}

// The first call lacks the text and its error is swallowed on purpose. The second is complete and
// its event serves as a marker that ends the wait.
TEST_F(Bridge, RefusedCommandSendsNoEvent) {
  auto r = run_in_page(main_view(), R"js(
    window.__seen = [];
    await braelAPI.onEvent('task-updated', (a, b) => window.__seen.push([a, b]));
    try { await braelAPI.invoke('task_updated', {taskId: 'task_1'}); } catch (e) {}
    await braelAPI.invoke('task_updated', {taskId: 'task_2', text: 'Renamed'});)js" +
                                               await_in_page("window.__seen.length > 0") +
                                               // Events arrive in order: one of the refused call would be first.
                                               "return window.__seen;");
  // Listeners get two arguments, null and then the payload, so each entry is a pair. Comparing the
  // whole list also catches an extra event for task_1.
  EXPECT_EQ(r, (json{{"ok", json::array({json::array({nullptr, {{"taskId", "task_2"}, {"text", "Renamed"}}})})}}));
}

TEST_F(Bridge, NativeEventsReachListenersInEveryWindow) {
  WebKitWebView* focus = open_window("focus-task_9");
  // Each event is turned into text in the page, since comparing parsed objects would not show the
  // order of their members. The same script runs in both windows, so both lists can be held
  // against one expectation.
  const char* listen = R"js(
    window.__events = [];
    await braelAPI.onEvent('refresh-data', (a, b) => window.__events.push(JSON.stringify([a, b])));
    await braelAPI.onEvent('focus-status-changed', (a, b) => window.__events.push(JSON.stringify([a, b])));
    return true;)js";
  ASSERT_EQ(run_in_page(main_view(), listen), (json{{"ok", true}}));
  ASSERT_EQ(run_in_page(focus, listen), (json{{"ok", true}}));

  // Called from the focus window, and the event is expected in both, so the sender hears its own
  // as well. It has no payload and arrives as [null,null].
  ASSERT_EQ(run_in_page(focus, "return braelAPI.refreshMainWindow();"), (json{{"ok", nullptr}}));
  // The members are given with openedTaskId first, while the expected text has activeTaskId first;
  // this is what shows the sorting.
  ASSERT_FALSE(s_app->shell()->emit("focus-status-changed", {{"openedTaskId", "b"}, {"activeTaskId", "a"}}));
  const std::string read = await_in_page("window.__events.length >= 2") + "return window.__events;";
  // Members in alphabetical order, whatever order native code built them in.
  json expected = {{"ok", {"[null,null]", R"([null,{"activeTaskId":"a","openedTaskId":"b"}])"}}};
  EXPECT_EQ(run_in_page(main_view(), read), expected);
  EXPECT_EQ(run_in_page(focus, read), expected);
}

// The same operation is called from two windows that differ in their label: start_dragging is
// granted to focus-task_9 and refused to settings. The version command then answers in settings
// too, so the refusal concerns the operation and not the window as a whole.
TEST_F(Bridge, EachWindowSpeaksWithItsOwnLabel) {
  WebKitWebView* focus = open_window("focus-task_9");
  WebKitWebView* other = open_window("settings");
  EXPECT_EQ(run_in_page(focus, "return window.__BRAEL__.window.getCurrent().label;"), (json{{"ok", "focus-task_9"}}));
  EXPECT_EQ(run_in_page(other, "return window.__BRAEL__.window.getCurrent().label;"), (json{{"ok", "settings"}}));
  // The label reaches the page through the page API only, never as a global of its own.
  EXPECT_EQ(run_in_page(focus, "return typeof WINDOW_LABEL;"), (json{{"ok", "undefined"}}));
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

// Every window's page gets the font stack with only the families this desktop has (as fc-list
// knows them), and its text is set in it. The test desktop has one of the stack's families
// (see give_desktop_a_family_of_the_stack) besides the fonts of the machine.
TEST_F(Bridge, EveryWindowGetsTheDesktopsFontStack) {
  gchar* out = nullptr;
  ASSERT_TRUE(g_spawn_command_line_sync("fc-list : family", &out, nullptr, nullptr, nullptr));
  // Family names are compared without regard to ASCII case, so both the names from fc-list and the
  // ones asked for go through this.
  auto lower = [](std::string text) {
    for (char& c : text) c = g_ascii_tolower(c);
    return text;
  };
  std::set<std::string> families;
  // The stream holds its own copy of the output, so the buffer can be freed before the lines are
  // read.
  std::stringstream lines(out);
  g_free(out);
  // One line can name a font's family several times, separated by commas: "Foo,Foo Light" adds foo
  // and foo light.
  for (std::string line; std::getline(lines, line);) {
    std::stringstream names(line);
    for (std::string name; std::getline(names, name, ',');) families.insert(lower(name));
  }
  // Uses the shell's own rule for building the stack, but answers its question about each family
  // from fc-list, so the page's value is held against a separate look at the installed fonts.
  std::string expected = vorn::shell::installed_font_stack(
      [&](std::string_view family) { return families.contains(lower(std::string(family))); });
  // Checks the set-up first: if the copied font is not known under its new name, the failure shows
  // here and not as a puzzling difference in the page.
  ASSERT_TRUE(expected.starts_with("\"Cantarell\"")) << expected;
  // Reads the stack from the custom property on the root element, and from the body whether its
  // computed font still names apple-system, which must not be the case.
  const std::string read =
      "return [getComputedStyle(document.documentElement).getPropertyValue('--desktop-font-stack').trim(),"
      " getComputedStyle(document.body).fontFamily.includes('apple-system')];";
  EXPECT_EQ(run_in_page(main_view(), read), (json{{"ok", {expected, false}}}));
  EXPECT_EQ(run_in_page(open_window("focus-task_9"), read), (json{{"ok", {expected, false}}}));
}

TEST_F(Bridge, WindowsShareOneStorageWithoutDelay) {
  WebKitWebView* focus = open_window("focus-task_9");
  // Each read starts the moment the write has answered, with no pause in between.
  for (int i = 0; i < 20; ++i) {
    std::string value = "round " + std::to_string(i);
    json read;
    bool done = false;
    start_in_page(focus, "localStorage.setItem('bridge-test', '" + value + "'); return true;", [&](json wrote) {
      // A failed write ends the round with its error in read, so the comparison below shows the
      // cause at once instead of waiting a minute.
      if (wrote != json{{"ok", true}}) {
        read = wrote;
        done = true;
        return;
      }
      // Started inside the completion of the write, so no turn of a polling loop lies between the
      // two that could hide a delay in sharing.
      start_in_page(main_view(), "return localStorage.getItem('bridge-test');", [&](json answer) {
        read = std::move(answer);
        done = true;
      });
    });
    // Both callbacks write to this round's locals by reference, so the round has to stay here
    // until they have run.
    ASSERT_TRUE(wait_until([&] { return done; }, 60s));
    ASSERT_EQ(read, (json{{"ok", value}})) << "stale read in round " << i;
  }

  // Both views live in one web process: ending the focus window's process ends the main one's.
  int ended_main = 0, ended_focus = 0;
  // The plus sign turns the lambda into a plain function pointer, which the G_CALLBACK cast needs.
  // The counter arrives as the signal's user data.
  auto count_cb = +[](WebKitWebView*, WebKitWebProcessTerminationReason, int* count) { ++*count; };
  gulong main_handler = g_signal_connect(main_view(), "web-process-terminated", G_CALLBACK(count_cb), &ended_main);
  gulong focus_handler = g_signal_connect(focus, "web-process-terminated", G_CALLBACK(count_cb), &ended_focus);
  webkit_web_view_terminate_web_process(focus);
  ASSERT_TRUE(wait_until([&] { return ended_focus > 0; }));
  EXPECT_TRUE(wait_until([&] { return ended_main > 0; })) << "the main window has a web process of its own";
  // The handlers point at counters on this test's stack and the views live on, so they have to be
  // disconnected before the test returns.
  g_signal_handler_disconnect(main_view(), main_handler);
  g_signal_handler_disconnect(focus, focus_handler);
  // The views have lost their pages with the process. Loading them again gives the following tests
  // working windows, though without listeners or variables set before.
  webkit_web_view_reload(main_view());
  webkit_web_view_reload(focus);
  ASSERT_TRUE(wait_until([&] { return page_ready(main_view()) && page_ready(focus); }));
}

TEST_F(Bridge, CallsFromPagesOtherThanTheAppsOwnAreRefused) {
  WebKitWebView* foreign = open_window("focus-foreign");
  // A page that is not one of the app's, shown where the page API is injected.
  webkit_web_view_load_html(foreign, "<p>not the app</p>", nullptr);
  ASSERT_TRUE(wait_until([&] {
    // While the load is under way the old page could still answer, so scripts wait until it is
    // over. The script then gives "object" if the address is about:blank and the page API exists
    // there, and false for another address.
    if (webkit_web_view_is_loading(foreign)) return false;
    auto r = run_in_page(foreign, "return location.href === 'about:blank' && typeof window.__BRAEL__;");
    return r == json{{"ok", "object"}};
  }));
  // One of the app's own commands and a shell operation get the same text, so the page is judged
  // before either kind of call is carried out.
  const json refused = {{"error", "Calls are accepted only from the app's own pages"}};
  EXPECT_EQ(run_in_page(foreign, "return window.__BRAEL__.invoke('get_app_version', {});"), refused);
  EXPECT_EQ(run_in_page(foreign, "return window.__BRAEL__.invoke('brael:event.listen', {event: 'refresh-data'});"),
            refused);
  // Its own label still holds once it is back on the app's page.
  webkit_web_view_load_uri(foreign, "vorn://localhost/index.html");
  ASSERT_TRUE(wait_until([&] { return page_ready(foreign); }));
  EXPECT_EQ(run_in_page(foreign, "return braelAPI.getAppVersion();"), (json{{"ok", "2.2.2"}}));
}

TEST_F(Bridge, FramesInsideThePageCannotCall) {
  // Each frame tries the shell directly and reports what it got to the page.
  const char* frame_script =
      "<script>(async () => { let r; try {"
      " const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brael;"
      " r = h ? {ok: await h.postMessage({cmd: 'get_app_version', args: {}})} : {error: 'no handler'};"
      " } catch (e) { r = {error: String(e && e.message !== undefined ? e.message : e)}; }"
      " parent.postMessage({frame: document.title, result: r}, '*'); })();</script>";
  std::string frame_html = std::string("<title>KIND</title>") + frame_script;
  // The HTML goes into the script as a JSON string, which is also a JavaScript literal, so its
  // quotes need no further care. KIND in the title is replaced for each frame, and the report
  // carries that title, so it tells which frame ran.
  auto r = run_in_page(main_view(), R"js(
    window.__frameReports = [];
    window.addEventListener('message', (e) => { if (e.data && e.data.frame) window.__frameReports.push(e.data); });
    const html = )js" + json(frame_html).dump() + R"js(;
    const add = (src, srcdoc) => {
      const f = document.createElement('iframe');
      f.className = 'bridge-test-frame';
      if (srcdoc) f.srcdoc = srcdoc; else f.src = src;
      document.body.appendChild(f);
    };
    add('data:text/html,' + encodeURIComponent(html.replace('KIND', 'data')));
    add(URL.createObjectURL(new Blob([html.replace('KIND', 'blob')], {type: 'text/html'})));
    add(null, html.replace('KIND', 'srcdoc'));
    return true;)js");
  ASSERT_EQ(r, (json{{"ok", true}}));
  // The srcdoc frame loads and is refused; the data: and blob: frames never load at all.
  ASSERT_TRUE(wait_until([&] {
    return run_in_page(main_view(), "return window.__frameReports.some(r => r.frame === 'srcdoc');")["ok"] == true;
  }));
  // The srcdoc report is in by now; the extra second gives a data: or blob: frame time to report,
  // should one have run after all.
  wait_until([] { return false; }, 1s);
  auto reports = run_in_page(main_view(), "return window.__frameReports;")["ok"];
  for (const auto& report : reports) {
    SCOPED_TRACE(report.dump());
    EXPECT_EQ(report["frame"], "srcdoc") << "a data: or blob: frame ran";
    // Both outcomes count as refused: a frame that finds no handler, and one whose call ends in an
    // error.
    EXPECT_FALSE(report["result"].contains("ok")) << "a frame got an answer";
  }
  // The later tests use the same page, so the frames are taken out again. The message listener
  // stays, but reacts just to messages with a frame member.
  run_in_page(main_view(), "document.querySelectorAll('.bridge-test-frame').forEach(f => f.remove()); return true;");
}

TEST_F(Bridge, WindowsStayOnTheAppsOwnPages) {
  // A live server that would answer: without the guard the window would show its page.
  loopback_server server;
  WebKitWebView* other = open_window("focus-nav");
  run_in_page(other, "location.href = '" + server.root() + "/page'; return true;");
  // Waits for something that must not happen, so its result is not used: it ends early if a
  // request does come in, and the check below then fails.
  wait_until([&] { return server.requests() > 0; }, 3s);
  EXPECT_EQ(server.requests(), 0);
  // The address has to be an app page still, and the API has to be there, so the refused
  // navigation did not leave the window blank.
  std::string uri = webkit_web_view_get_uri(other);
  EXPECT_TRUE(uri.starts_with("vorn://localhost/")) << uri;
  EXPECT_EQ(run_in_page(other, "return typeof braelAPI;"), (json{{"ok", "object"}}));
}

TEST_F(Bridge, HttpClientReachesLoopbackWithinScope) {
  loopback_server server;
  const std::string& root = server.root();
  auto r = run_in_page(main_view(), "const res = await braelAPI.fetch('" + root +
                                        "/data.json', {headers: {Authorization: 'Bearer t'}});"
                                        "return [res.ok, res.status, await res.json()];");
  // The server echoes the header, so this shows in one go that the page's header was sent, that
  // the status came back and that the body could be read as JSON.
  EXPECT_EQ(r, (json{{"ok", {true, 200, {{"auth", "Bearer t"}}}}}));
  r = run_in_page(main_view(), "const res = await braelAPI.fetch('" + root +
                                   "/missing'); return [res.ok, res.status, await res.text()];");
  // A 404 is an ordinary answer with ok false and a readable body. An address outside the scope,
  // as in the next call, makes the promise fail instead.
  EXPECT_EQ(r, (json{{"ok", {false, 404, "Not here"}}}));
  r = run_in_page(main_view(), "return braelAPI.fetch('file:///etc/hostname');");
  EXPECT_EQ(r["error"], "url not allowed on the configured scope: file:///etc/hostname");
}

TEST_F(Bridge, HttpClientRefusesBodiesPastTheLimit) {
  loopback_server server;
  // The first path announces its length, so the client can refuse at once; the second comes in
  // chunks, and the client has to count while it reads. Both have to end in the same error.
  for (const char* path : {"/big", "/big-unannounced"}) {
    SCOPED_TRACE(path);
    auto r = run_in_page(main_view(), "const res = await braelAPI.fetch('" + server.root() + path +
                                          "'); return res.status;");
    EXPECT_EQ(r, (json{{"error", "The response is larger than 32 MB and was not read"}}));
  }
  // The client still works afterwards.
  auto r = run_in_page(main_view(), "return (await braelAPI.fetch('" + server.root() + "/data.json')).status;");
  EXPECT_EQ(r, (json{{"ok", 200}}));
}

// A redirect to another origin must not carry the page's credentials there; one within the origin
// keeps them.
TEST_F(Bridge, HttpClientKeepsAuthorizationWithinItsOrigin) {
  loopback_server first, second;
  for (const auto& [target, expected] : std::vector<std::pair<std::string, std::string>>{
           {first.root() + "/data.json", "Bearer secret"}, {second.root() + "/data.json", ""}}) {
    SCOPED_TRACE(target);
    char* escaped = g_uri_escape_string(target.c_str(), nullptr, false);
    std::string address = first.root() + "/redirect?to=" + escaped;
    g_free(escaped);
    auto r = run_in_page(main_view(), "const res = await braelAPI.fetch('" + address +
                                          "', {headers: {Authorization: 'Bearer secret'}}); return await res.json();");
    // The echoed text is what the final server saw: the full header after a redirect within the
    // origin, an empty text after one to the other server.
    EXPECT_EQ(r, (json{{"ok", {{"auth", expected}}}}));
  }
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
  // The first file has to exist before the second save starts, since it is its presence that makes
  // the shell choose the name with (2).
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(downloads / "vorn-do-backup-2026-12-17.json"); }));
  ASSERT_EQ(run_in_page(main_view(), save), (json{{"ok", true}}));
  // The file shows before the download has written it: wait for its whole content.
  std::string content;
  // A read of a half-written file is harmless, because the next round replaces it. When the file
  // is missing, text stays null, which g_free accepts. The result of the wait is left to the
  // comparison below, which shows the content found.
  wait_until([&] {
    gchar* text = nullptr;
    if (g_file_get_contents((downloads / "vorn-do-backup-2026-12-17 (2).json").c_str(), &text, nullptr, nullptr))
      content = text;
    g_free(text);
    return content == R"({"tabs":{}})";
  });
  EXPECT_EQ(content, R"({"tabs":{}})");
  // The window stayed on its page.
  EXPECT_TRUE(std::string(webkit_web_view_get_uri(main_view())).starts_with("vorn://localhost/index.html"));
}

// Does nothing unless the variable names a folder, so an ordinary run takes no pictures. The name
// comes without its extension.
void shoot(const std::string& name) {
  if (const char* dir = g_getenv("VORN_TEST_SHOTS")) g_desktop->screenshot(std::string(dir) + "/" + name + ".png");
}

// Once the backup is written the page says where it went and offers to open the folder; a
// failed write says so.
TEST_F(Bridge, ExportingABackupTellsWhereTheFileWent) {
  auto downloads = g_desktop->home() / "Downloads";
  // Gives null while the notice is hidden, and otherwise its text, whether the folder button shows
  // and whether the undo button shows. The undo notice uses the same element, hence the look at
  // both buttons.
  const char* read_toast = R"js(
    const toast = document.getElementById('undo-toast');
    if (toast.classList.contains('hidden')) return null;
    return [document.getElementById('undo-message').textContent,
            !document.getElementById('open-folder-btn').classList.contains('hidden'),
            !document.getElementById('undo-btn').classList.contains('hidden')];)js";
  // An earlier notice is hidden first, so the one found afterwards belongs to this export.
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
  // An empty file takes the folder's name, so the path exists but nothing can be created below it.
  ASSERT_TRUE(g_file_set_contents(downloads.c_str(), "", 0, nullptr));
  run_in_page(main_view(), "hideUndoToast(); exportData(); return true;");
  ASSERT_TRUE(wait_until([&] {
    toast = run_in_page(main_view(), read_toast);
    return toast["ok"].is_array();
  })) << "no notice after a failed export";
  std::string failed = toast["ok"][0];
  EXPECT_TRUE(failed.starts_with("The backup \"vorn-do-backup-")) << failed;
  EXPECT_NE(failed.find("could not be saved: "), std::string::npos) << failed;
  // With nothing saved there is no folder to open, so the button must stay hidden.
  EXPECT_EQ(toast["ok"][1], false);
  shoot("export-failed");
  // The file has to go first, since a folder cannot be renamed onto it. Later tests find the
  // Downloads folder with its earlier content.
  std::filesystem::remove(downloads);
  std::filesystem::rename(kept, downloads);
  run_in_page(main_view(), "hideUndoToast(); return true;");
}

// Clicks at a point of a view's page as the user would, through the X server.
// Clicks a point of the page with the real pointer. The view's window is raised first, so windows
// that earlier tests left open cannot be in the way of the click.
void click_in_page(WebKitWebView* view, double x, double y) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gdk_window_raise(gtk_widget_get_window(toplevel));
  // xdotool is another client of the X server, so the raise has to be carried out there before the
  // click is sent, and this call waits for that.
  gdk_display_sync(gtk_widget_get_display(toplevel));
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view), &a);
  // Adds the window's origin on the screen, the view's offset and the point in the page, whose
  // fraction is dropped: origin 100, offset 0 and point 160.5 give 260.
  std::string px = std::to_string(ox + a.x + static_cast<int>(x));
  std::string py = std::to_string(oy + a.y + static_cast<int>(y));
  child_process xdotool({"xdotool", "mousemove", "--sync", px, py, "click", "1"}, g_desktop->environment(),
                        G_SUBPROCESS_FLAGS_NONE);
  // Returns after xdotool has ended, so the click has been sent by the time the caller looks for
  // its effect.
  xdotool.wait();
}

// Polls the program's own top-level windows for a visible file chooser and gives null when none
// shows in time. The pointer is borrowed: the dialog belongs to GTK and is gone once it has been
// answered and closed.
GtkFileChooser* open_file_chooser() {
  GtkFileChooser* found = nullptr;
  wait_until([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found = GTK_FILE_CHOOSER(w->data);
    // Frees the list alone; the windows in it are not owned by the caller.
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

TEST_F(Bridge, FilePickerOpensTheDesktopFileChooser) {
  auto picked = g_desktop->home() / "backup.json";
  ASSERT_TRUE(g_file_set_contents(picked.c_str(), R"({"tabs":{}})", -1, nullptr));
  // The input sits at a fixed place above everything else, so the click meets nothing but it. The
  // script returns the centre, so a box 120 wide at left 100 gives 160. A real click is used
  // because browsers open a file chooser just on a user's action.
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
    // Null as long as nothing is selected, and otherwise a new string to be freed. Accepting
    // before the name matches could hand the page no file.
    char* chosen = gtk_file_chooser_get_filename(chooser);
    bool ready = chosen && picked == chosen;
    g_free(chosen);
    return ready;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  json text;
  ASSERT_TRUE(wait_until([&] {
    // The change handler reads the file asynchronously, so the text appears some time after the
    // dialog closes; until then the page answers null.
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
  // Kept apart because w belongs to the shell and must not be used once the window has closed.
  GtkWindow* window = w->window;
  // Waits 100 ms after typing, well short of the second after which notes are saved, so the text
  // is still unsaved when the window is closed. The task's id is returned to find it in the stored
  // document.
  auto r = run_in_page(w->view, R"js(
    addTask('Closing soon');
    const row = [...document.querySelectorAll('.task-item')].find((r) => r.textContent.includes('Closing soon'));
    const id = row.dataset.taskId;
    row.querySelector('.notes-btn').click();
    // The editor arrives with the first opening of any notes, in the task's row as drawn by then.
    let editor = null;
    for (const end = Date.now() + 45000; editor === null && Date.now() < end;) {
      editor = document.querySelector(`.task-item[data-task-id="${id}"] .ql-editor`);
      if (editor === null) await new Promise((resolve) => setTimeout(resolve, 10));
    }
    if (editor === null) throw new Error('the notes editor never came');
    editor.focus();
    document.execCommand('insertText', false, 'Typed just before closing');
    await new Promise((resolve) => setTimeout(resolve, 100));
    return id;)js");
  ASSERT_TRUE(r["ok"].is_string()) << r.dump();
  std::string task_id = r["ok"];
  // Asks the window to close as its close button would, which lets the shell step in and have the
  // page save; destroying the window would skip that.
  gtk_window_close(window);
  ASSERT_TRUE(wait_until([&] { return s_app->shell()->find_window("focus") == nullptr; }, 30s));
  // Read in the main window, which shares its storage with the closed one. A task that was never
  // stored gives null, so the comparison fails visibly.
  auto saved = run_in_page(main_view(), R"js(
    const doc = JSON.parse(localStorage.getItem('vorn-todo-data'));
    for (const tab of Object.values(doc.tabs))
      for (const task of tab.tasks) if (task.id === )js" + json(task_id).dump() + R"js() return task.notes;
    return null;)js");
  EXPECT_EQ(saved, (json{{"ok", "<p>Typed just before closing</p>"}}));
}

// Polls like open_file_chooser, for a visible message dialog, and returns null when none comes.
// The main loop goes on running meanwhile, which the program needs to open the dialog at all.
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

// g_object_get hands out a copy of the property, which is freed after it has been taken over.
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
  // alert has no result, which the page script turns into null. Closing the dialog by its window
  // button counts as cancelling, so confirm answers false for both.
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
    // The page made its call from a timer, because alert and confirm hold up its script until they
    // are answered; called directly, run_in_page could not have returned before this line.
    GtkMessageDialog* dialog = open_message_dialog();
    ASSERT_NE(dialog, nullptr) << "no native dialog opened";
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Vorn Do");
    EXPECT_EQ(dialog_text(dialog), long_text);
    // The dialog has to belong to the main window, so that the window manager keeps it above that
    // window.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), s_app->shell()->find_window("main")->window);
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    // Of the three themes in the cases only "dark" may switch GTK to dark; "system" counts as
    // light here, on a test desktop without a dark preference.
    EXPECT_EQ(dark == TRUE, std::string(c.theme) == "dark");
    wait_until([] { return false; }, 300ms);
    shoot(std::string("dialog-") + c.call + "-" + c.theme);
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    json answer;
    ASSERT_TRUE(wait_until([&] {
      answer = run_in_page(main_view(), "return window.__answer;");
      // An error answer differs from "pending" too and ends the wait, so the comparison shows it
      // instead of a timeout.
      return answer != json{{"ok", "pending"}};
    }));
    EXPECT_EQ(answer, (json{{"ok", c.answer}}));
  }
  EXPECT_EQ(run_in_page(main_view(), "return braelAPI.invoke('set_theme_preference', {theme: 'blue'});"),
            (json{{"error", "Unknown theme: blue"}}));
  // Puts the theme back and then removes the stored choice, which the change event may have
  // written, so later tests do not inherit it.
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
  // Each case is followed by a launch with a known link: once that link has arrived, whatever the
  // case's launch forwarded has arrived before it.
  const std::string last = "vorndo://last-of-case";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list, so the marker link of the case before does not count for this one.
    run_in_page(main_view(), "window.__links = []; return true;");
    auto second = launch_app(*g_desktop, {}, c.args);
    // The first instance runs in this process and holds the session, so the launched one passes
    // its link on and ends with 0 instead of staying open.
    EXPECT_EQ(second->wait(), 0);
    auto closing = launch_app(*g_desktop, {}, {last});
    EXPECT_EQ(closing->wait(), 0);
    // The marker is expected after the case's own link; for the cases that forward nothing it is
    // the sole entry.
    json expected = c.expected;
    expected.push_back(last);
    EXPECT_EQ(run_in_page(main_view(), await_in_page("window.__links.includes('" + last + "')") + "return window.__links;"),
              (json{{"ok", expected}}));
  }
}

}  // namespace
}  // namespace vorn::testing

int main(int argc, char** argv) {
  vorn::testing::run_tests_in_private_desktop(argc, argv, [](vorn::testing::desktop& desk) {
    // Comes before the tests because the first window already needs the renamed font, and
    // EveryWindowGetsTheDesktopsFontStack expects it at the head of the stack.
    vorn::testing::give_desktop_a_family_of_the_stack(desk.home());
    return RUN_ALL_TESTS();
  });
}
