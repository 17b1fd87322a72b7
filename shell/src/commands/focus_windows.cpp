/*
 * Carries out the page commands that move a task between the main window, a floating panel and a
 * full-screen window. Each command's arguments are decoded at the bottom, then a function above
 * hides, creates, places or shows windows and emits an event so the pages can follow. Window
 * labels are computed from the task id, so a window is found again by its label and no handle is
 * kept. Calls are linked by process-wide stores: the frame of the last closed panel, the frames
 * set aside while a task is full screen, and the task each window shows.
 */
#include "commands/focus_windows.h"

#include "commands/focus_rules.h"
#include "lib/hooks.h"

namespace vorn::commands {

namespace {

using shell_point = shell_api::point;
using shell_size = shell_api::size;

// Given to an existing panel before place_panel runs, so the limit is in force when a recorded
// size is put back.
constexpr shell_size k_panel_min_size{270, 48};

// Shared by opening and both hand-overs. The hand-overs leave the three anchors empty, since no
// focus button was pressed there.
struct focus_request {
  std::string task_id;
  std::string task_name;
  std::optional<double> duration;
  std::optional<double> time_spent;
  std::optional<double> anchor_left;
  std::optional<double> anchor_right;
  std::optional<double> anchor_top;
  bool preserve_window_geometry = false;
};

// Needs both readings: if either fails there is no frame at all, so a store never receives a
// position paired with a zero size.
std::optional<focus::frame> frame_of(shell_api& shell, std::string_view label) {
  auto position = shell.outer_position(label);
  auto size = shell.outer_size(label);
  if (!position || !size) return std::nullopt;
  return focus::frame{position->x, position->y, size->width, size->height};
}

void put_frame(shell_api& shell, std::string_view label, const focus::frame& f) {
  (void)shell.set_size(label, {f.width, f.height});
  (void)shell.set_position(label, {f.x, f.y});
}

// One frame serves every task: a panel for task B opens where the panel of task A was closed.
// False means that nothing is recorded yet; true does not tell whether the shell accepted the
// frame.
bool apply_last_focus_window_geometry(shell_api& shell, std::string_view label) {
  auto f = focus::last_focus_panel_geometry().get();
  if (!f) return false;
  put_frame(shell, label, *f);
  return true;
}

// Gathers what place_focus_panel needs from the live windows. The panel itself must already exist,
// because it belongs in the count and its own width is read here. A reading that fails leaves its
// field empty instead of stopping the placement.
void position_focus_window(shell_api& shell, std::string_view label, const focus_request& r) {
  focus::placement_input in;
  for (const auto& l : shell.window_labels())
    if (focus::is_focus_panel_label(l)) ++in.focus_panel_count;
  if (shell.window_exists(k_main_window)) {
    if (auto p = shell.outer_position(k_main_window)) in.main_position = focus::point{p->x, p->y};
    if (auto m = shell.current_monitor(k_main_window)) in.monitor = focus::frame{m->x, m->y, m->width, m->height};
  }
  if (auto s = shell.outer_size(label)) in.panel_width = s->width;
  in.anchor_left = r.anchor_left;
  in.anchor_right = r.anchor_right;
  in.anchor_top = r.anchor_top;
  auto p = focus::place_focus_panel(in);
  (void)shell.set_position(label, {p.x, p.y});
}

// The recorded frame wins over the focus button, so the anchors in the request matter only while
// no closed panel's frame is stored.
void place_panel(shell_api& shell, std::string_view label, const focus_request& r) {
  if (!apply_last_focus_window_geometry(shell, label)) position_focus_window(shell, label, r);
}

void hide_panel_and_window(shell_api& shell, std::string_view label) {
  if (shell.has_panel(label)) (void)shell.hide_panel(label);
  if (shell.window_exists(label)) (void)shell.hide_window(label);
}

// A full-screen caller closes itself whatever task_id says, so it is found even when its label was
// made from another task. Any other caller has the window looked up by the task's label, and a
// missing one is skipped.
void close_fullscreen_window(shell_api& shell, std::string_view caller, const std::string& task_id) {
  if (focus::is_fullscreen_label(caller)) {
    (void)shell.close_window(caller);
    return;
  }
  auto label = focus::fullscreen_focus_window_label(task_id);
  if (shell.window_exists(label)) (void)shell.close_window(label);
}

void show_main_window(shell_api& shell) {
  (void)shell.show_window(k_main_window);
  (void)shell.focus_window(k_main_window);
}

// Shows the task's panel, reusing its window if there is one, and hides the main window last. If
// creation fails the function returns before the main window is touched, so the user still has it,
// though the other panels are already hidden.
command_result open_focus_window(shell_api& shell, const focus_request& r) {
  const std::string label = focus::focus_window_label(r.task_id);

  // At most one panel shows: the others are hidden, not closed, and keep their pages.
  for (const auto& other : shell.window_labels())
    if (focus::is_focus_panel_label(other) && other != label) hide_panel_and_window(shell, other);

  // Ids that share a label share this window: "a b" and "a_20b" both give "focus-a_20b". The event
  // below therefore carries the task id, and the map entry is overwritten with it.
  if (shell.window_exists(label)) {
    (void)shell.set_min_size(label, k_panel_min_size);
    place_panel(shell, label, r);
    if (shell.has_panel(label)) {
      (void)shell.show_panel(label);
      (void)shell.install_hover_activation(label);
    }
    (void)shell.emit("enter-focus-mode", focus::enter_focus_mode_payload(r.task_id, r.task_name, r.duration,
                                                                          r.time_spent, r.preserve_window_geometry));
  } else {
    auto page = focus::focus_page_address(r.task_id, r.task_name, r.duration, r.time_spent, false);
    if (auto error = shell.create_focus_panel(label, page)) return fail(*error);
    (void)shell.set_transparent_background(label);
    // Placed before it first shows, so it appears where it belongs rather than jumping there.
    place_panel(shell, label, r);
    (void)shell.install_hover_activation(label);
    (void)shell.show_panel(label);
    // A new panel's page starts from its address; only a return from full screen, whose page
    // must keep the size it is given, is told again.
    if (r.preserve_window_geometry)
      (void)shell.emit("enter-focus-mode",
                       focus::enter_focus_mode_payload(r.task_id, r.task_name, r.duration, r.time_spent, true));
  }
  focus::focus_window_tasks().put(label, r.task_id);

  if (shell.window_exists(k_main_window)) {
    (void)shell.emit("focus-status-changed", focus::focus_opened_payload(r.task_id));
    (void)shell.hide_window(k_main_window);
  }
  return ok();
}

// A panel caller needs no task id, since its own label is used. Any other caller is resolved
// through task_id, and without one the call returns ok and changes nothing.
command_result exit_focus_mode(shell_api& shell, const std::string& caller, const std::optional<std::string>& task_id) {
  // The set-aside frame is dropped unused, so it cannot move the panel in a later return from full
  // screen.
  if (task_id) (void)focus::fullscreen_handoff_geometry().take(*task_id);
  // A panel always means itself, also after its page switched to another task.
  std::string label;
  if (focus::is_focus_panel_label(caller))
    label = caller;
  else if (task_id)
    label = focus::focus_window_label(*task_id);
  else
    return ok();

  // From here label names the task's panel, not the full-screen caller, so the frame recorded
  // below is the panel's and never a full-screen one.
  if (focus::is_fullscreen_label(caller)) (void)shell.close_window(caller);
  if (shell.has_panel(label)) (void)shell.hide_panel(label);
  if (shell.window_exists(label)) {
    // A hidden window reports the frame it had when it was hidden.
    if (auto f = frame_of(shell, label)) focus::last_focus_panel_geometry().put(*f);
    (void)shell.hide_window(label);
  }
  if (shell.window_exists(k_main_window)) {
    (void)shell.emit("focus-status-changed", focus::focus_closed_payload(task_id));
    show_main_window(shell);
  }
  return ok();
}

focus_request handoff_request(const decoded_args& args) {
  focus_request r;
  r.task_id = args.text("taskId");
  r.task_name = args.text("taskName");
  r.duration = args.optional_number("duration");
  r.time_spent = args.optional_number("timeSpent");
  return r;
}

// Shows the full-screen window before hiding the panel. If it cannot be created, the early return
// leaves the calling window visible.
command_result enter_fullscreen_focus_handoff(shell_api& shell, const std::string& caller, const focus_request& r) {
  const std::string fullscreen = focus::fullscreen_focus_window_label(r.task_id);
  const std::string panel = focus::focus_window_label(r.task_id);
  // Stored under the task, not the caller's label. If panel "focus-A" has switched to task B, its
  // frame is kept under B and later given to panel "focus-B".
  if (auto f = frame_of(shell, caller)) focus::fullscreen_handoff_geometry().put(r.task_id, *f);

  auto payload = focus::enter_focus_mode_payload(r.task_id, r.task_name, r.duration, r.time_spent, std::nullopt);
  if (shell.window_exists(fullscreen)) {
    (void)shell.set_fullscreen(fullscreen, true);
    (void)shell.show_window(fullscreen);
    (void)shell.focus_window(fullscreen);
    (void)shell.emit("enter-focus-mode", payload);
  } else {
    auto page = focus::focus_page_address(r.task_id, r.task_name, r.duration, r.time_spent, true);
    if (auto error = shell.create_fullscreen_window(fullscreen, page)) return fail(*error);
    (void)shell.emit("enter-focus-mode", payload);
    (void)shell.focus_window(fullscreen);
  }
  focus::focus_window_tasks().put(fullscreen, r.task_id);

  // The task's own panel and the calling window can differ after a task switch, so both are
  // hidden.
  if (shell.has_panel(panel)) (void)shell.hide_panel(panel);
  (void)shell.hide_window(caller);
  return ok();
}

// Opens the panel first and closes the full-screen window last; when opening fails, that window
// stays and the stored frame is not consumed.
command_result exit_fullscreen_focus_handoff(shell_api& shell, const std::string& caller, focus_request r) {
  r.preserve_window_geometry = true;
  if (auto result = open_focus_window(shell, r); result.error) return result;
  const std::string panel = focus::focus_window_label(r.task_id);
  // Must follow open_focus_window, which has just placed the panel by the last closed frame or the
  // anchors; this frame overrides that.
  if (auto f = focus::fullscreen_handoff_geometry().take(r.task_id); f && shell.window_exists(panel))
    put_frame(shell, panel, *f);
  close_fullscreen_window(shell, caller, r.task_id);
  return ok();
}

// Ends focus from either kind of window and brings back the main window. The completion flag and
// elapsed time are only passed on in the event.
command_result exit_fullscreen_focus_to_home(shell_api& shell, const std::string& caller, const std::string& task_id,
                                             bool complete_on_home, std::optional<double> elapsed_ms) {
  (void)focus::fullscreen_handoff_geometry().take(task_id);
  close_fullscreen_window(shell, caller, task_id);
  // Not recorded as the last panel frame: this is no close of the panel by its user.
  std::string panel = focus::is_focus_panel_label(caller) ? caller : focus::focus_window_label(task_id);
  hide_panel_and_window(shell, panel);
  if (shell.window_exists(k_main_window)) {
    (void)shell.emit("focus-status-changed", focus::focus_home_payload(task_id, complete_on_home, elapsed_ms));
    show_main_window(shell);
  }
  return ok();
}

}  // namespace

// The label stands in for the calling window, so a panel is recognised by it even when task_id is
// empty.
command_result leave_focus_from_window(shell_api& shell, const std::string& label,
                                       const std::optional<std::string>& task_id) {
  return exit_focus_mode(shell, label, task_id);
}

void add_focus_window_commands(dispatcher& d) {
  d.add("open_focus_window", [](const invocation&, const decoded_args& args, shell_api& shell) {
    focus_request r;
    r.task_id = args.text("taskId");
    r.task_name = args.text("taskName");
    r.duration = args.optional_number("duration");
    r.time_spent = args.optional_number("timeSpent");
    r.anchor_left = args.optional_number("anchorLeft");
    r.anchor_right = args.optional_number("anchorRight");
    r.anchor_top = args.optional_number("anchorTop");
    // An absent flag counts as false, and a newly created panel then gets no enter-focus-mode
    // event.
    r.preserve_window_geometry = args.optional_yes_no("preserveWindowGeometry").value_or(false);
    return open_focus_window(shell, r);
  });
  // width and height are decoded and have no effect.
  d.add("exit_focus_mode", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    return exit_focus_mode(shell, call.window_label, args.optional_text("taskId"));
  });
  d.add("enter_fullscreen_focus_handoff", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    return enter_fullscreen_focus_handoff(shell, call.window_label, handoff_request(args));
  });
  d.add("exit_fullscreen_focus_handoff", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    return exit_fullscreen_focus_handoff(shell, call.window_label, handoff_request(args));
  });
  d.add("exit_fullscreen_focus_to_home", [](const invocation& call, const decoded_args& args, shell_api& shell) {
    return exit_fullscreen_focus_to_home(shell, call.window_label, args.text("taskId"),
                                         args.optional_yes_no("completeOnHome").value_or(false),
                                         args.optional_number("elapsedMs"));
  });
}

}  // namespace vorn::commands
