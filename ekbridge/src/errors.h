// Every text that ekbridge answers with lives here, so the wording stays the
// same across operations and the tests can refer to one place.
#pragma once

#include <string_view>

namespace ekbridge::errors {

inline constexpr std::string_view permission_denied = "Permission denied";
inline constexpr std::string_view no_command = "No command provided";
inline constexpr std::string_view unknown_command = "Unknown command";

inline constexpr std::string_view list_id_required = "List ID required";
inline constexpr std::string_view task_id_and_status_required = "Task ID and status required";
inline constexpr std::string_view task_id_and_title_required = "Task ID and title required";
inline constexpr std::string_view task_id_and_notes_required = "Task ID and notes required";
inline constexpr std::string_view task_id_required = "Task ID required";
inline constexpr std::string_view list_id_and_title_required = "List ID and title required";

inline constexpr std::string_view list_not_found = "List not found";
inline constexpr std::string_view task_not_found = "Task not found";

// Prefixes followed by a description of what went wrong.
inline constexpr std::string_view failed_to_save = "Failed to save: ";
inline constexpr std::string_view failed_to_delete = "Failed to delete: ";
inline constexpr std::string_view failed_to_create = "Failed to create: ";

// A read that fails must never look like an empty store: the page's sync
// would take an empty answer as "every reminder was deleted".
inline constexpr std::string_view failed_to_fetch_lists = "Failed to fetch reminders lists";
inline constexpr std::string_view failed_to_fetch_reminders = "Failed to fetch reminders";
inline constexpr std::string_view unreadable_reminder_file = "Unreadable reminder file: ";
inline constexpr std::string_view failed_to_encode = "Failed to encode the answer";

// Descriptions that follow the "Failed to ..." prefixes when the cause is ours
// rather than the operating system's.
inline constexpr std::string_view kept_changing = "another program kept changing the reminder file; try again";
// A file with more than one reminder is outside the one-reminder-per-file
// layout: changing or deleting "the" reminder would touch the others too.
inline constexpr std::string_view several_reminders_in_file =
    "the reminder's file holds more than one reminder, so it is left as it is; change it in the app that made it";

}  // namespace ekbridge::errors
