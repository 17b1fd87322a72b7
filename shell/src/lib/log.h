#pragma once
// The logging facade. Lines go to GLib's structured log under the "vorn-do" domain, which
// prints nothing unless G_MESSAGES_DEBUG=vorn-do (or all) is set for debugging.
#include <glib.h>

namespace vorn::log {

#define VORN_LOG_DOMAIN "vorn-do"

template <typename... Args>
void info(const char* format, Args... args) {
  g_log(VORN_LOG_DOMAIN, G_LOG_LEVEL_INFO, format, args...);
}

template <typename... Args>
void debug(const char* format, Args... args) {
  g_log(VORN_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, format, args...);
}

// Warnings also stay quiet by default: the facade has no output configured.
template <typename... Args>
void warning(const char* format, Args... args) {
  g_log(VORN_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, format, args...);
}

}  // namespace vorn::log
