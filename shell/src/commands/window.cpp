#include "commands/window.h"

#include "lib/hooks.h"

namespace vorn::commands {

void add_window_commands(dispatcher& d) {
  d.add("window_minimize", [](const invocation& call, const decoded_args&, shell_api& shell) {
    return from_shell(shell.minimize_window(call.window_label));
  });
  d.add("window_maximize", [](const invocation& call, const decoded_args&, shell_api& shell) {
    return from_shell(shell.toggle_maximize_window(call.window_label));
  });
  d.add("window_close", [](const invocation& call, const decoded_args&, shell_api& shell) {
    return from_shell(shell.close_window(call.window_label));
  });
  d.add("set_theme_preference", [](const invocation&, const decoded_args& args, shell_api& shell) {
    return from_shell(shell.set_theme_preference(args.text("theme")));
  });
  d.add("open_downloads_folder", [](const invocation&, const decoded_args&, shell_api& shell) {
    return from_shell(shell.open_downloads_folder());
  });
  d.add("refresh_main_window", [](const invocation&, const decoded_args&, shell_api& shell) {
    if (!shell.window_exists(k_main_window)) return ok();
    return from_shell(shell.emit("refresh-data", nullptr));
  });
  d.add("task_updated", [](const invocation&, const decoded_args& args, shell_api& shell) {
    return from_shell(shell.emit("task-updated", {{"taskId", args.text("taskId")}, {"text", args.text("text")}}));
  });
  d.add("focus_status_changed", [](const invocation&, const decoded_args& args, shell_api& shell) {
    nlohmann::json payload = {{"activeTaskId", args.values.at("activeTaskId")}};
    return from_shell(shell.emit("focus-status-changed", payload));
  });
}

}  // namespace vorn::commands
