#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack, as the
// generated context's construction is deep; the caller waits for it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "lib/context.h"

namespace vorn {

inline constexpr std::size_t k_context_thread_stack = 8u * 1024u * 1024u;
inline constexpr int k_startup_failure_status = 101;

struct context_build_result {
  std::optional<app_context> context;
  // Set when the program must stop: the line for standard error.
  std::string error;
};

context_build_result build_context_on_thread(const std::function<app_context()>& build, std::size_t stack_size);

}  // namespace vorn
