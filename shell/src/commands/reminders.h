#pragma once
// The reminders commands: each runs the helper program `ekbridge` once from the resource
// directory and turns its one JSON answer into records for the page, or into an error text.
#include <functional>
#include <string>
#include <vector>

#include "commands/reminders_records.h"
#include "lib/dispatcher.h"

namespace vorn::commands {

// Where the program's resources (the helper) live, or the reason it cannot tell.
struct resource_dir_answer {
  std::string dir;
  std::optional<std::string> error;
};
using resource_dir_fn = std::function<resource_dir_answer()>;

// The helper's whole standard output, or the error text.
answer run_ekbridge(const resource_dir_answer& resources, const std::vector<std::string>& args);

// The reminders store's folder as the helper finds it: $VORN_REMINDERS_DIR when set and not
// empty, else $XDG_DATA_HOME/vorn-do/reminders.
std::string reminders_store_folder();

// The folder to show the user: the store's folder, or while it does not exist yet the
// nearest folder above it that does.
std::string existing_folder_for(const std::string& folder);

void add_reminders_commands(dispatcher& d, resource_dir_fn resources);

}  // namespace vorn::commands
