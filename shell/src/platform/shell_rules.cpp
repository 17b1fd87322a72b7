/*
 * Answers the shell's small questions from the arguments alone, with no state kept between calls.
 * Environment values come in as parameters, and callbacks tell whether a file name is taken or a
 * font installed.
 */
#include "platform/shell_rules.h"

#include <array>
#include <cmath>

namespace vorn::shell {

std::string page_address(std::string_view page) {
  std::string address(k_scheme);
  address += "://localhost/";
  address += page;
  return address;
}

std::string data_directory(const char* override_dir, std::string_view user_data_dir) {
  // A variable that is set but empty counts as unset.
  if (override_dir && *override_dir) return override_dir;
  std::string dir(user_data_dir);
  dir += "/vorn-do";
  return dir;
}

bool use_macos_user_agent(const char* platform_env) {
  return !(platform_env && std::string_view(platform_env) == "linux");
}

double next_zoom_level(double current, zoom_step step) {
  static constexpr std::array<double, 13> levels{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
  // Keeps a level that comes back slightly off from matching itself. From 1.0, in gives 1.1; from
  // 1.3, out gives 1.25; at 3.0, in stays at 3.0.
  constexpr double epsilon = 0.001;
  switch (step) {
    case zoom_step::reset:
      return 1.0;
    case zoom_step::in:
      for (double level : levels)
        if (level > current + epsilon) return level;
      return levels.back();
    case zoom_step::out:
      for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        if (*it < current - epsilon) return *it;
      return levels.front();
  }
  return current;
}

std::optional<bool> prefer_dark_for_color_scheme(unsigned value) {
  switch (value) {
    case 0:
    case 2:
      return false;
    case 1:
      return true;
    default:
      return std::nullopt;
  }
}

std::string safe_download_name(std::string_view suggested) {
  auto slash = suggested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // The unsigned cast leaves UTF-8 bytes alone; as negative chars they would all become
  // underscores.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  // A suggestion such as ".." is stripped to nothing and ends up here.
  if (name.empty()) name = "download";
  return name;
}

std::string unique_download_name(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  std::string first(name);
  if (!taken(first)) return first;
  // Only the last dot counts: "a.tar.gz" becomes "a.tar (2).gz". A leading dot starts no
  // extension.
  auto dot = name.rfind('.');
  std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
  // Ends only when taken answers false.
  for (int n = 2;; ++n) {
    std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
    if (!taken(candidate)) return candidate;
  }
}

std::string installed_font_stack(const std::function<bool(std::string_view)>& installed) {
  std::string stack;
  for (std::string_view family : k_page_font_families) {
    if (!installed(family)) continue;
    stack += '"';
    for (char c : family) {
      if (c == '"' || c == '\\') stack += '\\';
      stack += c;
    }
    stack += "\", ";
  }
  // With only Ubuntu installed this is "Ubuntu", sans-serif; with none, sans-serif alone.
  return stack + std::string(k_page_generic_font);
}

std::string desktop_font_style_sheet(std::string_view stack) {
  return ":root { --desktop-font-stack: " + std::string(stack) + "; }";
}

}  // namespace vorn::shell
