/*
 * Asks GIO to launch the handler and returns nothing on success, a message on failure.
 */
#include "platform/url_opener.h"

#include <gio/gio.h>

#include "lib/deep_link.h"
#include "lib/log.h"

namespace vorn::shell {

shell_error open_with_default_handler(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    // This text reaches both the log and the caller, so the address goes through without_query.
    std::string message = "Failed to open " + without_query(address) + ": " + error->message;
    g_error_free(error);
    log::debug("[Opener] %s", message.c_str());
    return message;
  }
  return std::nullopt;
}

}  // namespace vorn::shell
