#pragma once
// The HTTP client the pages use for requests outside their cross-origin rules. It never logs
// headers or bodies: they carry tokens.
#include <cstddef>
#include <functional>

#include "lib/dispatcher.h"
#include "platform/http_request.h"

namespace vorn::shell {

// Answers {"status", "statusText", "url", "headers": {name: value}, "body": text} or an error
// text; a body past body_limit bytes is an error.
void http_fetch(const http_request& request, std::function<void(command_result)> done,
                std::size_t body_limit = k_http_body_limit);

}  // namespace vorn::shell
