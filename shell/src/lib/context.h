#pragma once
// The application context: the fixed description of the application that the shell runs,
// generated at build time (configuration text and embedded files) and built once at start.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/permissions.h"

namespace vorn {

struct package_info {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string name;
  std::string authors;
};

struct window_config {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool overlay_title_bar = false;
  bool hidden_title = false;
  std::array<std::uint8_t, 4> background{255, 255, 255, 255};
  bool always_on_top = false;
  bool zoom_hotkeys = false;
  bool incognito = false;
  bool javascript = true;
};

struct app_context {
  package_info package;
  std::vector<window_config> windows;
  std::vector<std::string> deep_link_schemes;
  permissions perms;
};

// Parses the generated configuration text; throws std::runtime_error when it is malformed,
// which the program entry turns into its start-up failure.
app_context build_context();
app_context parse_context(std::string_view json_text);

}  // namespace vorn
