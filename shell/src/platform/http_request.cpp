/*
 * Turns a page's JSON arguments into an http_request, or into an error text that names the
 * offending argument. read_http_request decodes the arguments against k_fetch_args, then checks
 * the method and each header with the small helpers, and the first failure ends it. Nothing is
 * sent from here.
 */
#include "platform/http_request.h"

#include <array>
#include <string_view>

#include "lib/command_table.h"

namespace vorn::shell {

namespace {

constexpr std::array<arg_spec, 4> k_fetch_args{{
    {"url", arg_kind::text, false},
    {"method", arg_kind::text, true},
    {"headers", arg_kind::map, true},
    {"body", arg_kind::text, true},
}};

// RFC 9110 token characters.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A line break would end the header early and let the rest pass as another header. An empty value
// is accepted.
bool is_header_value(std::string_view text) {
  for (unsigned char c : text)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

std::string invalid(std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += k_http_fetch;
  out += "`: ";
  out += reason;
  return out;
}

}  // namespace

std::variant<http_request, std::string> read_http_request(const nlohmann::json& args) {
  auto decoded = decode_args(k_http_fetch, k_fetch_args, args);
  if (!decoded.args) return decoded.error;
  http_request request;
  request.url = decoded.args->text("url");
  if (auto method = decoded.args->optional_text("method")) {
    // Case is kept, so "get" stays "get"; without a method the struct's "GET" stands.
    if (method->size() > 32 || !is_token(*method)) return invalid("method", "not an HTTP method");
    request.method = *method;
  }
  const auto& headers = decoded.args->raw("headers");
  if (headers.is_object()) {
    for (const auto& [name, value] : headers.items()) {
      if (!is_token(name)) return invalid("headers", "not a header name: " + name.substr(0, 64));
      // The type test must come first, because get_ref throws on a value that is not a string.
      if (!value.is_string() || !is_header_value(value.get_ref<const std::string&>()))
        return invalid("headers", "the value of " + name + " is not a line of text");
      // JSON keys are case-sensitive, so "Accept" and "accept" become two entries.
      request.headers.emplace_back(name, value.get<std::string>());
    }
  }
  request.body = decoded.args->optional_text("body");
  return request;
}

// Whole megabytes by integer division: 33554432 bytes reads as 32 MB.
std::string body_too_large(std::size_t limit) {
  return "The response is larger than " + std::to_string(limit / (1024 * 1024)) + " MB and was not read";
}

}  // namespace vorn::shell
