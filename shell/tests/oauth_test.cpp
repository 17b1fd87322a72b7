// The Basecamp sign-in without a desktop: service addresses from the settings, the
// authorisation address, the form decoder, the client identifier, the ".env" reader and the
// outcome of callback addresses, and the two commands against a recording shell.
#include "commands/oauth.h"

#include <gtest/gtest.h>

#include <ostream>

#include "lib/dotenv.h"

namespace vorn::oauth {
namespace {

using nlohmann::json;

// The lambda holds its own copy of the map, so the reader stays valid after the caller's map is
// gone. An absent key gives nullopt while a key set to "" gives an empty string, a difference the
// client identifier tests rely on.
env_reader env_of(std::map<std::string, std::string> values) {
  return [values](std::string_view key) -> std::optional<std::string> {
    // The map uses the default comparison, whose find takes a std::string, so the view is
    // converted first.
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

struct address_case {
  const char* name;
  const char* given;
  std::optional<std::string> expected;
};

void PrintTo(const address_case& c, std::ostream* out) { *out << c.name; }

class ServiceAddresses : public testing::TestWithParam<address_case> {};

TEST_P(ServiceAddresses, OnlyHttpsOrALoopbackFake) { EXPECT_EQ(checked_service_address(GetParam().given), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceAddresses,
    testing::Values(address_case{"https_host", "https://launchpad.example.com", "https://launchpad.example.com"},
                    address_case{"trailing_slash_dropped", "https://api.example.com/", "https://api.example.com"},
                    address_case{"https_with_path", "https://x.example/.netlify/functions/auth",
                                 "https://x.example/.netlify/functions/auth"},
                    address_case{"loopback_fake", "http://127.0.0.1:8123", "http://127.0.0.1:8123"},
                    address_case{"loopback_without_port", "http://127.0.0.1", std::nullopt},
                    address_case{"plain_http_elsewhere", "http://api.example.com", std::nullopt},
                    address_case{"localhost_name", "http://localhost:8123", std::nullopt},
                    address_case{"other_scheme", "ftp://127.0.0.1:21", std::nullopt},
                    address_case{"with_query", "https://api.example.com/?x=1", std::nullopt},
                    address_case{"with_user", "https://me@api.example.com", std::nullopt},
                    address_case{"not_an_address", "api.example.com", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, DefaultsAreTheRealHostsAndBadValuesAreRefused) {
  // With no variable set, the built-in addresses are used and nothing is reported as a problem.
  auto defaults = read_settings(env_of({}));
  EXPECT_EQ(defaults.auth_url, k_default_auth_url);
  EXPECT_EQ(defaults.api_url, k_default_api_url);
  EXPECT_EQ(defaults.signin_url, k_default_signin_url);
  EXPECT_TRUE(defaults.problems.empty());

  // One refused value between two accepted ones shows that each setting is judged separately. The
  // refused one becomes empty instead of falling back to its default, and the single problem names
  // the variable to correct.
  auto fake = read_settings(env_of({{"VORN_BASECAMP_AUTH_URL", "http://127.0.0.1:9000/"},
                                    {"VORN_BASECAMP_API_URL", "http://evil.example"},
                                    {"VORN_SIGNIN_URL", "http://127.0.0.1:9000/auth"}}));
  EXPECT_EQ(fake.auth_url, "http://127.0.0.1:9000");
  EXPECT_EQ(fake.api_url, "");
  EXPECT_EQ(fake.signin_url, "http://127.0.0.1:9000/auth");
  ASSERT_EQ(fake.problems.size(), 1u);
  EXPECT_NE(fake.problems[0].find("VORN_BASECAMP_API_URL"), std::string::npos);

  std::vector<std::string> scope{"https://*", "http://*", "https://*.37signals.com/*",
                                 "https://launchpad.37signals.com/*", "https://*.basecampapi.com/*",
                                 "https://vorndo.app/.netlify/functions/auth"};
  scope_to_settings(scope, fake);
  EXPECT_EQ(scope, (std::vector<std::string>{"https://*", "http://*", "http://127.0.0.1:9000/*",
                                             "http://127.0.0.1:9000/auth"}));
}

TEST(AuthorisationAddress, EncodesTheClientTheRedirectAndTheState) {
  // Letters, digits and the marks "-", ".", "_" and "~" pass through unchanged. Everything else is
  // escaped byte by byte with upper-case digits, so a two-byte UTF-8 letter becomes two escapes,
  // and a space becomes %20 and not "+".
  EXPECT_EQ(percent_encode("a-z.A_Z~09"), "a-z.A_Z~09");
  EXPECT_EQ(percent_encode("https://x/y z"), "https%3A%2F%2Fx%2Fy%20z");
  EXPECT_EQ(percent_encode("\xc3\xa6"), "%C3%A6");
  // The identifier contains "&x=1" on purpose: it must arrive as id%26x%3D1, inside client_id, and
  // not as a further parameter.
  EXPECT_EQ(authorization_address("https://auth.example", "id&x=1", "https://s.example/.netlify/functions/auth",
                                  "0123456789abcdef"),
            "https://auth.example/authorization/new?type=web_server&client_id=id%26x%3D1"
            "&redirect_uri=https%3A%2F%2Fs.example%2F.netlify%2Ffunctions%2Fauth&state=0123456789abcdef");
}

TEST(State, RandomStatesAreValidAndDiffer) {
  auto a = random_state();
  auto b = random_state();
  EXPECT_TRUE(valid_state(a));
  // Two draws must differ, which rules out a constant or a generator that restarts with the same
  // seed on each call.
  EXPECT_NE(a, b);
  EXPECT_FALSE(valid_state("short"));
  // Length alone is not enough: this value is longer than the 16 characters used elsewhere as a
  // valid state, but "&" and "=" would break out of the query parameter. Hyphen and underscore are
  // allowed, as the last check shows.
  EXPECT_FALSE(valid_state("0123456789abcdef&x=1"));
  EXPECT_TRUE(valid_state("0123456789abcdef-_ABC"));
}

struct form_case {
  const char* name;
  const char* query;
  std::map<std::string, std::string> expected;
};

void PrintTo(const form_case& c, std::ostream* out) { *out << c.name; }

class FormDecoder : public testing::TestWithParam<form_case> {};

TEST_P(FormDecoder, Decodes) { EXPECT_EQ(decode_form(GetParam().query), GetParam().expected); }

// Pairs are split before they are decoded, so %26 and %3D end up inside the value: "%2Bx%3D%26"
// gives "+x=&", while a literal "+" gives a space. Keys are decoded too, and the first of two
// equal keys is kept. Broken escapes stay as written, and a byte that is not valid UTF-8 becomes
// the replacement character, EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormDecoder,
    testing::Values(form_case{"plus_is_space", "a=b+c", {{"a", "b c"}}},
                    form_case{"escapes", "a=%2Bx%3D%26", {{"a", "+x=&"}}},
                    form_case{"escaped_key", "access%5Ftoken=t", {{"access_token", "t"}}},
                    form_case{"first_pair_wins", "a=1&a=2&b=3", {{"a", "1"}, {"b", "3"}}},
                    form_case{"empty_value_and_bare_key", "a=&b", {{"a", ""}, {"b", ""}}},
                    form_case{"empty_pairs_skipped", "&&a=1&", {{"a", "1"}}},
                    form_case{"bad_escapes_stay", "a=%zz&b=%4&c=100%", {{"a", "%zz"}, {"b", "%4"}, {"c", "100%"}}},
                    form_case{"invalid_utf8_replaced", "a=%FF", {{"a", "\xef\xbf\xbd"}}},
                    form_case{"lower_case_hex", "a=%c3%a6", {{"a", "\xc3\xa6"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientId, FromTheEnvironmentOrEmpty) {
  EXPECT_EQ(get_client_id(false, env_of({{"BASECAMP_CLIENT_ID", "abc"}})), "abc");
  // An empty variable, a missing one and one that is not valid UTF-8 all end as "", so callers
  // have one value to test for "not configured".
  EXPECT_EQ(get_client_id(false, env_of({{"BASECAMP_CLIENT_ID", ""}})), "");
  EXPECT_EQ(get_client_id(false, env_of({})), "");
  EXPECT_EQ(get_client_id(false, env_of({{"BASECAMP_CLIENT_ID", "bad\xff"}})), "");
  // With the flag set, the variable is ignored: "abc" is supplied, yet the result is 40 lower-case
  // hexadecimal digits. The test checks the shape and not the value.
  auto dev = get_client_id(true, env_of({{"BASECAMP_CLIENT_ID", "abc"}}));
  EXPECT_EQ(dev.size(), 40u);
  EXPECT_EQ(dev.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The first definition of a name wins, so "second" is dropped. An "export" prefix and the blanks
// around "=" are removed, and "#" starts a comment outside quotes but is kept inside them. The \n
// in the double-quoted value is a backslash and a letter in the input and becomes a real line
// break. A carriage return at the end of a line is not part of the value, and lines with a bad
// name or no "=" are skipped without failing the rest.
TEST(Dotenv, ParsesLinesQuotesAndComments) {
  auto values = dotenv::parse(
      "# comment\n"
      "BASECAMP_CLIENT_ID=abc123\n"
      "export SPACED = value with spaces # trailing comment\n"
      "QUOTED=\"a \\\"b\\\"\\nc\"\n"
      "SINGLE='x # y'\r\n"
      "BASECAMP_CLIENT_ID=second\n"
      "1BAD=x\n"
      "no equals sign\n");
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"BASECAMP_CLIENT_ID", "abc123"},
                                                        {"SPACED", "value with spaces"},
                                                        {"QUOTED", "a \"b\"\nc"},
                                                        {"SINGLE", "x # y"}}));
}

// A payload means success and nullopt means failure. The error text cannot decide this, because a
// callback with an empty error parameter fails with an empty text.
struct callback_case {
  const char* name;
  const char* address;
  std::optional<json> payload;
  std::string error;
};

void PrintTo(const callback_case& c, std::ostream* out) { *out << c.name; }

class CallbackOutcomes : public testing::TestWithParam<callback_case> {};

TEST_P(CallbackOutcomes, ReadAsExpected) {
  auto outcome = read_callback(GetParam().address, "client");
  EXPECT_EQ(outcome.payload, GetParam().payload);
  EXPECT_EQ(outcome.error, GetParam().error);
}

// Absent refresh_token and expires_in become null, whereas an absent state is left out of the
// payload. Values stay strings, so expires_in is "1209600" and not a number. An empty access token
// still counts as received. An error parameter outranks a token, and its description, when given,
// replaces the code as the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackOutcomes,
    testing::Values(
        callback_case{"full", "vorndo://oauth-callback?access_token=a+b&refresh_token=r&expires_in=1209600&state=s",
                      json{{"access_token", "a b"},
                           {"client_id", "client"},
                           {"expires_in", "1209600"},
                           {"refresh_token", "r"},
                           {"state", "s"}},
                      ""},
        callback_case{"only_access_token", "vorndo://oauth-callback?access_token=a",
                      json{{"access_token", "a"}, {"client_id", "client"}, {"expires_in", nullptr}, {"refresh_token", nullptr}},
                      ""},
        callback_case{"empty_access_token", "vorndo://oauth-callback?access_token=",
                      json{{"access_token", ""}, {"client_id", "client"}, {"expires_in", nullptr}, {"refresh_token", nullptr}},
                      ""},
        callback_case{"repeated_keys_first_wins", "vorndo://oauth-callback?access_token=1&access_token=2",
                      json{{"access_token", "1"}, {"client_id", "client"}, {"expires_in", nullptr}, {"refresh_token", nullptr}},
                      ""},
        callback_case{"other_scheme_still_read", "https://elsewhere.example/cb?access_token=a",
                      json{{"access_token", "a"}, {"client_id", "client"}, {"expires_in", nullptr}, {"refresh_token", nullptr}},
                      ""},
        callback_case{"error_with_description", "vorndo://oauth-callback?error=denied&error_description=User+said+no",
                      std::nullopt, "User said no"},
        callback_case{"error_beats_token", "vorndo://oauth-callback?error=denied&access_token=a", std::nullopt, "denied"},
        callback_case{"empty_error", "vorndo://oauth-callback?error=", std::nullopt, ""},
        callback_case{"no_token", "vorndo://oauth-callback?refresh_token=r", std::nullopt, "No access token received"},
        callback_case{"no_query", "vorndo://oauth-callback", std::nullopt, "No access token received"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallbackOutcomes, UnparsableAddressNamesTheParser) {
  auto outcome = read_callback("not an address", "client");
  EXPECT_FALSE(outcome.payload);
  // Only the prefix is fixed, since the rest is the parser's own wording; the full text is printed
  // if the check fails.
  EXPECT_TRUE(outcome.error.starts_with("Failed to parse OAuth URL: ")) << outcome.error;
}

// Records what the commands ask of the shell.
class recording_shell : public shell_api {
 public:
  bool has_main = true;
  // Payloads are kept as JSON values, so tests can compare them by structure or dump them.
  std::vector<std::pair<std::string, json>> events;
  // Focus requests have a list of their own, so the order between an emit and a focus is not
  // recorded here.
  std::vector<std::string> focused;
  bool window_exists(std::string_view label) override { return has_main && label == "main"; }
  shell_error emit(std::string_view event, const json& payload) override {
    events.emplace_back(std::string(event), payload);
    return std::nullopt;
  }
  shell_error focus_window(std::string_view label) override {
    focused.emplace_back(label);
    return std::nullopt;
  }
  shell_error minimize_window(std::string_view) override { return std::nullopt; }
  shell_error toggle_maximize_window(std::string_view) override { return std::nullopt; }
  shell_error close_window(std::string_view) override { return std::nullopt; }
};

// Connects the real dispatcher and commands to the recording shell and a fake browser opener. The
// opener captures this, so a harness must stay where it was constructed: a copy or move would
// leave the registered commands pointing at the old object.
struct harness {
  dispatcher d;
  recording_shell shell;
  std::vector<std::string> opened;
  // Read when the opener runs and not when it is registered, so a test may set it after
  // construction.
  shell_error opener_error;

  explicit harness(std::map<std::string, std::string> env) {
    auto reader = env_of(env);
    // The address is recorded even when the opener is set to fail, and done is called before the
    // opener returns, so no event loop is needed.
    add_oauth_commands(d, {reader, read_settings(reader), [this](const std::string& address, auto done) {
                             opened.push_back(address);
                             done(opener_error);
                           }});
  }
  command_result call(const std::string& name, json args) {
    // Starting from a failure makes a command that never answers visible as "no answer". The
    // callback writes to this local by reference, so the answer has to arrive before dispatch
    // returns.
    command_result answer = fail("no answer");
    EXPECT_TRUE(d.dispatch({name, std::move(args), "main"}, shell, [&](command_result r) { answer = std::move(r); }));
    return answer;
  }
};

TEST(StartBasecampAuth, OpensTheAddressWithTheGivenState) {
  harness h({{"BASECAMP_CLIENT_ID", "cid"}, {"VORN_BASECAMP_AUTH_URL", "http://127.0.0.1:7000"},
             {"VORN_SIGNIN_URL", "http://127.0.0.1:7000/auth"}});
  // A state supplied by the page must appear unchanged in the address, because the page compares
  // it with what the callback brings back.
  auto r = h.call("start_basecamp_auth", {{"state", "0123456789abcdefXYZ"}});
  EXPECT_FALSE(r.error);
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0],
            "http://127.0.0.1:7000/authorization/new?type=web_server&client_id=cid"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A7000%2Fauth&state=0123456789abcdefXYZ");
  // Success is reported through the command's answer alone; no event goes to the pages at this
  // stage.
  EXPECT_TRUE(h.shell.events.empty());

  // Without a state of the page's own, one is made up.
  h.call("start_basecamp_auth", json::object());
  ASSERT_EQ(h.opened.size(), 2u);
  // The generated state is random, so only its presence can be checked.
  EXPECT_NE(h.opened[1].find("&state="), std::string::npos);
}

// The caller gets the error as the command's answer in both runs. The event is an additional
// report, sent only when there is a main window to receive it.
TEST(StartBasecampAuth, FailuresAreEmittedOnlyWithAMainWindow) {
  struct failure_case {
    const char* name;
    std::map<std::string, std::string> env;
    json args;
    std::optional<std::string> opener_error;
    std::string message;
  };
  // The first two rows show that a missing and an empty identifier give the same message. The
  // opener row shows its own text being appended to a fixed prefix.
  const failure_case cases[] = {
      {"no client id", {}, json::object(), std::nullopt, "BASECAMP_CLIENT_ID not configured"},
      {"empty client id", {{"BASECAMP_CLIENT_ID", ""}}, json::object(), std::nullopt,
       "BASECAMP_CLIENT_ID not configured"},
      {"opener fails", {{"BASECAMP_CLIENT_ID", "c"}}, json::object(), "no browser", "Failed to open browser: no browser"},
      {"bad state", {{"BASECAMP_CLIENT_ID", "c"}}, {{"state", "x&y"}}, std::nullopt, "Invalid sign-in state"},
  };
  for (const auto& c : cases) {
    for (bool has_main : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (has_main ? " with main" : " without main"));
      // A new harness for each combination keeps events of one run out of the next count.
      harness h(c.env);
      h.shell.has_main = has_main;
      h.opener_error = c.opener_error;
      auto r = h.call("start_basecamp_auth", c.args);
      EXPECT_EQ(r.error, c.message);
      if (has_main) {
        // This stops the test if the count is wrong, since the next line would otherwise index an
        // empty list.
        ASSERT_EQ(h.shell.events.size(), 1u);
        EXPECT_EQ(h.shell.events[0], (std::pair<std::string, json>{"basecamp-auth-error", c.message}));
      } else {
        EXPECT_TRUE(h.shell.events.empty());
      }
    }
  }
}

TEST(HandleOauthCallback, EmitsTheOutcomeAndFocusesMain) {
  harness h(std::map<std::string, std::string>{{"BASECAMP_CLIENT_ID", "cid"}});
  EXPECT_FALSE(h.call("handle_oauth_callback", {{"url", "vorndo://oauth-callback?access_token=a"}}).error);
  ASSERT_EQ(h.shell.events.size(), 1u);
  EXPECT_EQ(h.shell.events[0].first, "basecamp-auth-success");
  // Object keys are dumped in alphabetical order, which makes a comparison by text stable. No
  // state was in the address, so the payload has no such key.
  EXPECT_EQ(h.shell.events[0].second.dump(),
            R"({"access_token":"a","client_id":"cid","expires_in":null,"refresh_token":null})");
  EXPECT_EQ(h.shell.focused, std::vector<std::string>{"main"});

  auto r = h.call("handle_oauth_callback", {{"url", "vorndo://oauth-callback?error=denied"}});
  EXPECT_EQ(r.error, "denied");
  // The harness is reused and the success event is still in the list, so the newest entry is the
  // one to look at.
  EXPECT_EQ(h.shell.events.back(), (std::pair<std::string, json>{"basecamp-auth-error", "denied"}));

  h.shell.has_main = false;
  // Events of the two earlier calls must go, or the check for an empty list below would fail.
  h.shell.events.clear();
  // A missing main window is not an error for a successful callback: the command still answers
  // without one, and just the event is omitted.
  EXPECT_FALSE(h.call("handle_oauth_callback", {{"url", "vorndo://oauth-callback?access_token=a"}}).error);
  EXPECT_TRUE(h.shell.events.empty());
}

}  // namespace
}  // namespace vorn::oauth
