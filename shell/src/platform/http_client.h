#pragma once
// The HTTP client the pages use for requests outside their cross-origin rules. It never logs
// headers or bodies: they carry tokens.
#include <functional>

#include "lib/dispatcher.h"

namespace vorn::shell {

// request: {"url", "method", "headers": {name: value}, "body": text or null}. Answers
// {"status", "statusText", "url", "headers": {name: value}, "body": text} or an error text.
void http_fetch(const nlohmann::json& request, std::function<void(command_result)> done);

}  // namespace vorn::shell
