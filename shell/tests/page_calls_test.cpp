// Page messages as they arrive, and the HTTP requests pages make, checked before use.
#include <gtest/gtest.h>

#include <ostream>

#include "lib/page_message.h"
#include "platform/http_request.h"

namespace vorn {
namespace {

using nlohmann::json;

// One call as a page would send it, with the outcome to expect: either the command's name and
// arguments, or the refusal text.
struct message_case {
  const char* name;
  json message;
  json expected;  // {"name", "args"} or {"error"}
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing row is reported by its
// name and not as a dump of the struct's bytes. It has to stay in the same namespace as the
// struct.
void PrintTo(const message_case& c, std::ostream* out) { *out << c.name; }

class PageMessages : public testing::TestWithParam<message_case> {};

TEST_P(PageMessages, AreCheckedBeforeUse) {
  // "k1" is the key the reader is told to demand, so a row is accepted only when its message
  // carries that same text.
  auto read = read_page_message(GetParam().message, "k1");
  // The reader returns a variant whose string alternative is the refusal. Folding both
  // alternatives into one JSON value lets a single comparison check which one came back as well as
  // what it holds.
  json got = std::holds_alternative<std::string>(read)
                 ? json{{"error", std::get<std::string>(read)}}
                 : json{{"name", std::get<page_message>(read).name}, {"args", std::get<page_message>(read).args}};
  EXPECT_EQ(got, GetParam().expected);
}

// An absent key, a different key and a key that is not text all give this one answer, so the text
// does not tell the caller which of them it was.
const json k_refused = {{"error", "Calls are accepted only from the app's own pages"}};

// Arguments that are left out become an empty object, while an explicit null is handed on as null.
// In these initialiser lists a list of pairs that start with text becomes a JSON object, so {{"a",
// 1}} is {"a": 1}; arrays need json::array.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageMessages,
    testing::Values(
        message_case{"Call", {{"cmd", "get_app_version"}, {"args", {{"a", 1}}}, {"key", "k1"}},
                     {{"name", "get_app_version"}, {"args", {{"a", 1}}}}},
        message_case{"ArgumentsLeftOut", {{"cmd", "x"}, {"key", "k1"}}, {{"name", "x"}, {"args", json::object()}}},
        message_case{"ArgumentsKeptAsSentForTheCallee", {{"cmd", "x"}, {"args", nullptr}, {"key", "k1"}},
                     {{"name", "x"}, {"args", nullptr}}},
        message_case{"NoKey", {{"cmd", "get_app_version"}, {"args", json::object()}}, k_refused},
        message_case{"WrongKey", {{"cmd", "get_app_version"}, {"key", "k2"}}, k_refused},
        message_case{"KeyNotText", {{"cmd", "get_app_version"}, {"key", 1}}, k_refused},
        message_case{"NotAnObject", json::array({"get_app_version"}), {{"error", "Invalid call: it is not an object"}}},
        message_case{"Null", nullptr, {{"error", "Invalid call: it is not an object"}}},
        message_case{"NameNotText", {{"cmd", 5}, {"key", "k1"}}, {{"error", "Invalid call: it needs a command name"}}},
        message_case{"NoName", {{"key", "k1"}}, {{"error", "Invalid call: it needs a command name"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageMessages, AnEmptyKeyAcceptsNothing) {
  EXPECT_TRUE(std::holds_alternative<std::string>(read_page_message({{"cmd", "x"}, {"key", ""}}, "")));
}

// One set of arguments for http.fetch. On success the expected value holds the method, headers and
// body, but not the address.
struct request_case {
  const char* name;
  json args;
  json expected;  // {"method", "headers", "body"} or {"error"}
};

void PrintTo(const request_case& c, std::ostream* out) { *out << c.name; }

class HttpRequests : public testing::TestWithParam<request_case> {};

TEST_P(HttpRequests, AreCheckedBeforeUse) {
  // As with page messages, the result is either an error text or the parsed request.
  auto read = shell::read_http_request(GetParam().args);
  json got;
  if (auto* error = std::get_if<std::string>(&read)) {
    got = {{"error", *error}};
  } else {
    const auto& r = std::get<shell::http_request>(read);
    // Headers come out as a list of name and value pairs, which turns into an array of two-element
    // arrays. A request without a body is shown as JSON null, so "no body" stays distinct from a
    // body that is text.
    got = {{"method", r.method}, {"headers", r.headers}, {"body", r.body ? json(*r.body) : json()}};
  }
  EXPECT_EQ(got, GetParam().expected);
}

// The address is not part of the compared value, so the rows show only that it is accepted.
const std::string k_url = "https://3.basecampapi.com/1/projects.json";

// Builds the full refusal from the argument at fault and the reason: invalid("method", "not an
// HTTP method") gives "invalid args `method` for command `http.fetch`: not an HTTP method".
json invalid(const std::string& key, const std::string& reason) {
  return {{"error", "invalid args `" + key + "` for command `http.fetch`: " + reason}};
}

// A null member counts as left out and gets its default, and arguments that are not an object are
// reported as lacking the url. Line breaks are refused in the method and in header values because
// in HTTP/1 they would begin a new header line. The expected headers are spelled with json::array,
// since a plain list of text pairs would become an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRequests,
    testing::Values(
        request_case{"Defaults", {{"url", k_url}}, {{"method", "GET"}, {"headers", json::array()}, {"body", nullptr}}},
        request_case{"PostWithHeadersAndBody",
                     {{"url", k_url}, {"method", "POST"}, {"headers", {{"Content-Type", "application/json"}}}, {"body", "{}"}},
                     {{"method", "POST"}, {"headers", json::array({json::array({"Content-Type", "application/json"})})},
                      {"body", "{}"}}},
        request_case{"NullsAreNotGiven", {{"url", k_url}, {"method", nullptr}, {"headers", nullptr}, {"body", nullptr}},
                     {{"method", "GET"}, {"headers", json::array()}, {"body", nullptr}}},
        request_case{"NoUrl", json::object(), invalid("url", "command http.fetch missing required key url")},
        request_case{"NotAnObject", nullptr, invalid("url", "command http.fetch missing required key url")},
        request_case{"MethodNotText", {{"url", k_url}, {"method", 5}}, invalid("method", "invalid type: integer, expected a string")},
        request_case{"MethodWithALineBreak", {{"url", k_url}, {"method", "GET\r\nX: 1"}}, invalid("method", "not an HTTP method")},
        request_case{"EmptyMethod", {{"url", k_url}, {"method", ""}}, invalid("method", "not an HTTP method")},
        request_case{"HeadersNotAMap", {{"url", k_url}, {"headers", json::array()}},
                     invalid("headers", "invalid type: sequence, expected a map")},
        request_case{"HeaderValueNotText", {{"url", k_url}, {"headers", {{"Authorization", 5}}}},
                     invalid("headers", "the value of Authorization is not a line of text")},
        request_case{"HeaderValueWithALineBreak", {{"url", k_url}, {"headers", {{"A", "b\nX: 1"}}}},
                     invalid("headers", "the value of A is not a line of text")},
        request_case{"HeaderNameWithASpace", {{"url", k_url}, {"headers", {{"A B", "c"}}}},
                     invalid("headers", "not a header name: A B")},
        request_case{"BodyNotText", {{"url", k_url}, {"body", {{"a", 1}}}}, invalid("body", "invalid type: map, expected a string")}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is passed in as a number and has to come out in the message as 32 MB, so changing the
// constant means changing this text too.
TEST(HttpRequests, TheBodyLimitIsNamedInMegabytes) {
  EXPECT_EQ(shell::body_too_large(shell::k_http_body_limit), "The response is larger than 32 MB and was not read");
}

}  // namespace
}  // namespace vorn
