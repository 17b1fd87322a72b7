#pragma once
// The two hooks the assembly hands the shell besides the dispatcher: the start-up hook and
// the second-launch callback. Both forward "vorndo" deep links to the pages.
#include <optional>
#include <string>
#include <vector>

#include "lib/shell_api.h"

namespace vorn {

inline constexpr std::string_view k_main_window = "main";
inline constexpr std::string_view k_deep_link_event = "deep-link-received";

// launch_addresses: what the deep-link receiver reports, std::nullopt for an error.
void run_startup_hook(shell_api& shell, const std::optional<std::vector<std::string>>& launch_addresses);

// args: the new launch's arguments, the program path first. The working directory is not used.
void on_second_launch(shell_api& shell, const std::vector<std::string>& args);

}  // namespace vorn
