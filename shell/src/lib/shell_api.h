#pragma once
// What the program's own code asks of the shell. The GTK shell implements it; tests use a
// recording fake.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Window geometry and state, in logical pixels. The defaults answer that the shell cannot.
  struct point {
    double x, y;
  };
  struct size {
    double width, height;
  };
  struct rect {
    double x, y, width, height;
  };
  virtual std::vector<std::string> window_labels() { return {}; }
  virtual std::optional<point> outer_position(std::string_view) { return std::nullopt; }
  virtual std::optional<size> outer_size(std::string_view) { return std::nullopt; }
  virtual std::optional<size> inner_size(std::string_view) { return std::nullopt; }
  // The whole frame of the monitor the window is on.
  virtual std::optional<rect> current_monitor(std::string_view) { return std::nullopt; }
  virtual shell_error set_size(std::string_view, size) { return k_unsupported; }
  virtual shell_error set_min_size(std::string_view, size) { return k_unsupported; }
  virtual shell_error set_position(std::string_view, point) { return k_unsupported; }
  // Hiding remembers where the window was; showing puts it back there first.
  virtual shell_error show_window(std::string_view) { return k_unsupported; }
  virtual shell_error hide_window(std::string_view) { return k_unsupported; }
  virtual shell_error set_always_on_top(std::string_view, bool) { return k_unsupported; }
  virtual shell_error set_visible_on_all_workspaces(std::string_view, bool) { return k_unsupported; }
  virtual shell_error set_resizable(std::string_view, bool) { return k_unsupported; }
  virtual shell_error set_fullscreen(std::string_view, bool) { return k_unsupported; }
  // Clears the window's and its web view's background where the desktop can show through.
  virtual shell_error set_transparent_background(std::string_view) { return k_unsupported; }

  // Focus windows. A panel is an undecorated, always-on-top window on every workspace, kept
  // out of the task bar, registered under its label; creating one does not show it.
  virtual shell_error create_focus_panel(std::string_view, std::string_view /*page*/) { return k_unsupported; }
  virtual bool has_panel(std::string_view) { return false; }
  // Shows the panel with its panel settings in force, in front, with keyboard focus.
  virtual shell_error show_panel(std::string_view) { return k_unsupported; }
  virtual shell_error hide_panel(std::string_view) { return k_unsupported; }
  // The pointer entering anywhere in the panel brings it forward with keyboard focus. A new
  // call replaces the earlier handler.
  virtual shell_error install_hover_activation(std::string_view) { return k_unsupported; }
  // A plain undecorated, always-on-top window created in full screen (not shown yet).
  virtual shell_error create_fullscreen_window(std::string_view, std::string_view /*page*/) { return k_unsupported; }

  // The page's theme choice: "light", "dark" or "system" (follow the desktop).
  virtual shell_error set_theme_preference(std::string_view /*theme*/) { return k_unsupported; }
  // Opens the folder downloads land in, in the desktop's file manager.
  virtual shell_error open_downloads_folder() { return k_unsupported; }

 protected:
  static constexpr const char* k_unsupported = "not available in this shell";
};

}  // namespace vorn
