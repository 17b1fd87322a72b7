#pragma once
// The focus windows: one floating panel per focused task, exchanged with the main window, and
// the hand-over of a task to a full-screen window and back.
#include <optional>
#include <string>

#include "lib/dispatcher.h"

namespace vorn::commands {

void add_focus_window_commands(dispatcher& d);

// Leaves focus as the page of that window would with its exit control: what a window manager's
// close of a focus window does when the page cannot do it itself. task_id is the task the
// window shows, when known.
command_result leave_focus_from_window(shell_api& shell, const std::string& label,
                                       const std::optional<std::string>& task_id);

}  // namespace vorn::commands
