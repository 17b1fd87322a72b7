/*
 * Passes deep links to the main window, from the launch addresses at start and from the arguments
 * of a second launch. Both ways log the link without its query and fragment, and drop it when that
 * window does not exist.
 */
#include "lib/hooks.h"

#include "lib/deep_link.h"
#include "lib/log.h"

namespace vorn {

void run_startup_hook(shell_api& shell, const std::optional<std::vector<std::string>>& launch_addresses) {
  if (!launch_addresses) return;
  for (const auto& address : *launch_addresses) {
    log::info("[Deep Link] Startup URL: %s", without_query(address).c_str());
    // Emitted before the page listens; a failure is of no consequence.
    if (shell.window_exists(k_main_window)) (void)shell.emit(k_deep_link_event, address);
  }
}

// Only the first link is used; a second launch without one does nothing, not even focus the
// window.
void on_second_launch(shell_api& shell, const std::vector<std::string>& args) {
  auto link = first_deep_link(args);
  if (!link) return;
  log::info("[Deep Link] Received URL from new instance: %s", without_query(*link).c_str());
  if (!shell.window_exists(k_main_window)) return;
  (void)shell.emit(k_deep_link_event, *link);
  (void)shell.focus_window(k_main_window);
}

}  // namespace vorn
