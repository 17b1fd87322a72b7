#pragma once
// GLib calls our callbacks from C: an exception that left one would end the program. Every
// callback body runs inside guarded(), which logs what went wrong and answers a fallback.
#include <exception>
#include <utility>

#include "lib/log.h"

namespace vorn {

template <typename R, typename F>
R guarded(const char* what, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& error) {
    log::warning("Failed to %s: %s", what, error.what());
  } catch (...) {
    log::warning("Failed to %s", what);
  }
  return fallback;
}

template <typename F>
void guarded(const char* what, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (const std::exception& error) {
    log::warning("Failed to %s: %s", what, error.what());
  } catch (...) {
    log::warning("Failed to %s", what);
  }
}

}  // namespace vorn
