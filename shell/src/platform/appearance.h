#pragma once
// Makes the web views' colour-scheme preference follow the desktop. WebKitGTK takes
// prefers-color-scheme from GTK's prefer-dark setting, not from the desktop, so the shell
// mirrors the desktop portal's color-scheme into that setting, live.
#include <optional>

namespace vorn::shell {

// Reads the portal's setting once and follows its changes. With no portal GTK's default stands.
void follow_desktop_color_scheme();

// The page's own theme choice: dark or light wins over the desktop until the page goes back
// to following it (nullopt). Native parts (window frames, dialogs) then match the page.
void set_page_theme(std::optional<bool> dark);

}  // namespace vorn::shell
