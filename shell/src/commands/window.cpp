/*
 * Registers handlers that turn page commands into shell calls. The window controls act on the
 * window the call came from, found by its label, while the notifications go out as events and the
 * theme and folder commands concern no window. Where a shell answer passes through from_shell, its
 * failure reaches the page; where it is cast to void, the command goes on regardless. The focus
 * window commands join the same dispatcher at the end.
 */
#include "commands/window.h"

#include "commands/focus_rules.h"
#include "commands/focus_windows.h"
#include "lib/hooks.h"

namespace vorn::commands {

namespace {

// The focus bar is 48 pixels high; a window the page fits to the bar gets that height.
constexpr double k_bar_height = 48;

}  // namespace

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

  // The page chooses the width alone; the height is always the bar's.
  d.add("set_focus_window_size", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    (void)shell.set_size(call.window_label, {args.number("width"), k_bar_height});
    return ok();
  });
  d.add("set_focus_window_height", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    // The present width has to be read first to be kept. If it can't be, the size stays as it is
    // and the command still succeeds.
    if (auto inner = shell.inner_size(call.window_label))
      (void)shell.set_size(call.window_label, {inner->width, args.number("height")});
    return ok();
  });
  // The page's own full screen: the window covers its whole monitor, on top. Leaving it (or the
  // page sizing the window down) gives the window back the frame it had.
  d.add("enter_fullscreen_focus", [](const invocation& call, const decoded_args&, shell_api& shell) {
    (void)shell.set_resizable(call.window_label, true);
    (void)shell.set_always_on_top(call.window_label, true);
    (void)shell.set_fullscreen(call.window_label, true);
    return ok();
  });
  // Ends full screen alone; this handler doesn't touch the resizable and on-top settings made on
  // entering.
  d.add("exit_fullscreen_focus", [](const invocation& call, const decoded_args&, shell_api& shell) {
    (void)shell.set_fullscreen(call.window_label, false);
    return ok();
  });
  d.add("set_focus_mode_window_state", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    bool enabled = args.yes_no("enabled");
    // A failure here is the one reported, and it stops the command before the workspace and focus
    // steps.
    if (auto error = shell.set_always_on_top(call.window_label, enabled)) return fail(*error);
    (void)shell.set_visible_on_all_workspaces(call.window_label, enabled);
    // Focus is requested just when the mode is switched on, so switching it off doesn't pull the
    // window forward.
    if (enabled) (void)shell.focus_window(call.window_label);
    return ok();
  });

  d.add("set_theme_preference", [](const invocation&, const decoded_args& args, shell_api& shell) {
    return from_shell(shell.set_theme_preference(args.text("theme")));
  });
  d.add("open_downloads_folder", [](const invocation&, const decoded_args&, shell_api& shell) {
    return from_shell(shell.open_downloads_folder());
  });
  d.add("refresh_main_window", [](const invocation&, const decoded_args&, shell_api& shell) {
    // Having no main window isn't an error: there is nothing to refresh.
    if (!shell.window_exists(k_main_window)) return ok();
    return from_shell(shell.emit("refresh-data", nullptr));
  });
  d.add("task_updated", [](const invocation&, const decoded_args& args, shell_api& shell) {
    return from_shell(shell.emit("task-updated", {{"taskId", args.text("taskId")}, {"text", args.text("text")}}));
  });
  d.add("focus_status_changed", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    // Without an id the event still goes out, but the remembered task stays as it was.
    auto active = args.optional_text("activeTaskId");
    // A focus window reports its task switch this way: remember what it shows now.
    if (active && focus::is_focus_window_label(call.window_label))
      focus::focus_window_tasks().put(call.window_label, *active);
    return from_shell(shell.emit("focus-status-changed", focus::focus_active_payload(active)));
  });

  add_focus_window_commands(d);
}

}  // namespace vorn::commands
