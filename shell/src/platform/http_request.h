#pragma once
// A page's HTTP request, checked before anything of it reaches the network: the method is an
// HTTP token, header names are tokens and values are text without line breaks.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorn::shell {

inline constexpr std::string_view k_http_fetch = "http.fetch";

// Responses past this size are refused rather than held in memory whole.
inline constexpr std::size_t k_http_body_limit = 32 * 1024 * 1024;

struct http_request {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

// args: {"url": text, "method": text?, "headers": {name: text}?, "body": text?}. Answers the
// request or the error text for the page.
std::variant<http_request, std::string> read_http_request(const nlohmann::json& args);

// The error for a response larger than the limit.
std::string body_too_large(std::size_t limit);

}  // namespace vorn::shell
