#pragma once
// What the program's own code asks of the shell. The GTK shell implements it; tests use a
// recording fake.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// An error text, or nothing on success.
using shell_error = std::optional<std::string>;

class shell_api {
 public:
  virtual ~shell_api() = default;
  virtual bool window_exists(std::string_view label) = 0;
  // Sends a named event to the listeners of every window.
  virtual shell_error emit(std::string_view event, const nlohmann::json& payload) = 0;
  virtual shell_error focus_window(std::string_view label) = 0;
  virtual shell_error minimize_window(std::string_view label) = 0;
  virtual shell_error toggle_maximize_window(std::string_view label) = 0;
  virtual shell_error close_window(std::string_view label) = 0;
  // The page's theme choice: "light", "dark" or "system" (follow the desktop).
  virtual shell_error set_theme_preference(std::string_view theme) = 0;
  // Opens the folder downloads land in, in the desktop's file manager.
  virtual shell_error open_downloads_folder() = 0;
};

}  // namespace vorn
