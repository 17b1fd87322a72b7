#pragma once
// The logging facade. Lines go to GLib's structured log under the "vorn-do" domain, which
// prints nothing unless G_MESSAGES_DEBUG=vorn-do (or all) is set for debugging. The format
// attribute lets the compiler check every call's arguments against its format.
#include <glib.h>

#include <cstdarg>

namespace vorn::log {

#define VORN_LOG_DOMAIN "vorn-do"

inline void write(GLogLevelFlags level, const char* format, va_list args) { g_logv(VORN_LOG_DOMAIN, level, format, args); }

G_GNUC_PRINTF(1, 2) inline void info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(G_LOG_LEVEL_INFO, format, args);
  va_end(args);
}

G_GNUC_PRINTF(1, 2) inline void debug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(G_LOG_LEVEL_DEBUG, format, args);
  va_end(args);
}

// Warnings also stay quiet by default: the facade has no output configured.
G_GNUC_PRINTF(1, 2) inline void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write(G_LOG_LEVEL_DEBUG, format, args);
  va_end(args);
}

}  // namespace vorn::log
