#pragma once
// Makes the web views' colour-scheme preference follow the desktop. WebKitGTK takes
// prefers-color-scheme from GTK's prefer-dark setting, not from the desktop, so the shell
// mirrors the desktop portal's color-scheme into that setting, live.
namespace vorn::shell {

// Reads the portal's setting once and follows its changes. With no portal GTK's default stands.
void follow_desktop_color_scheme();

}  // namespace vorn::shell
