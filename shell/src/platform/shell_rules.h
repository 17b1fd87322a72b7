#pragma once
// Small decisions of the shell layer, kept apart from GTK so they can be tested alone.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::shell {

// The scheme under which the embedded page is served, and the page address for a path.
inline constexpr std::string_view k_scheme = "vorn";
std::string page_address(std::string_view page);

// Where the web view keeps its storage: $VORN_DO_DATA_DIR when set, else <user data dir>/vorn-do.
std::string data_directory(const char* override_dir, std::string_view user_data_dir);

// The shell stands in for the macOS platform the page was written for, so by default its web
// views present a macOS user agent; VORN_DO_PLATFORM=linux keeps WebKitGTK's own one.
bool use_macos_user_agent(const char* platform_env);
inline constexpr std::string_view k_macos_user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";

// Page zoom steps for the zoom keys, like a browser's.
enum class zoom_step { in, out, reset };
double next_zoom_level(double current, zoom_step step);

// The desktop portal's org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
// Returns whether GTK should prefer the dark theme; std::nullopt for values the portal does not define.
std::optional<bool> prefer_dark_for_color_scheme(unsigned value);

// A download's file name: the page's suggestion reduced to a plain file name (no folders, no
// hidden names), and numbered "name (2).ext" when taken, so a second export is never lost.
std::string safe_download_name(std::string_view suggested);
std::string unique_download_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

// The font stack the page's style sheet gives its body. The web engine looks up every family of a
// stack again for each size and weight the page uses, and a family the desktop lacks costs a whole
// font search each time: with the four families of other systems at the front, about a fifth of a second
// of every start-up. The shell hands the page the stack with only the families this desktop has
// (`--desktop-font-stack`), which picks the same font; a page without it uses the whole stack.
inline constexpr std::array<std::string_view, 7> k_page_font_families = {
    "-apple-system", "BlinkMacSystemFont", "Segoe UI", "Roboto", "Oxygen", "Ubuntu", "Cantarell"};
inline constexpr std::string_view k_page_generic_font = "sans-serif";
// The stack's families that `installed` says the desktop has, quoted, in order, then the generic one.
std::string installed_font_stack(const std::function<bool(std::string_view)>& installed);
// The user style sheet that gives the page that stack.
std::string desktop_font_style_sheet(std::string_view stack);

}  // namespace vorn::shell
