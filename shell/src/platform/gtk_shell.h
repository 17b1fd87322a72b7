#pragma once
// The shell on GTK and WebKitGTK: the windows by label, the page API's message handler with
// its permission checks, events to every window, and the window operations commands use.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

#include "lib/context.h"
#include "lib/dispatcher.h"
#include "platform/window.h"

namespace vorn::shell {

class gtk_shell final : public shell_api {
 public:
  gtk_shell(GtkApplication* app, const app_context& context, const dispatcher& commands);
  ~gtk_shell() override;
  gtk_shell(const gtk_shell&) = delete;
  gtk_shell& operator=(const gtk_shell&) = delete;

  // Opens a window on a page of the embedded files; every window after the first shares the
  // first one's web process, so their storage stays in step.
  shell_window* open_window(const window_config& config);
  shell_window* find_window(std::string_view label);

  bool window_exists(std::string_view label) override;
  shell_error emit(std::string_view event, const nlohmann::json& payload) override;
  shell_error focus_window(std::string_view label) override;
  shell_error minimize_window(std::string_view label) override;
  shell_error toggle_maximize_window(std::string_view label) override;
  shell_error close_window(std::string_view label) override;
  shell_error set_theme_preference(std::string_view theme) override;
  shell_error open_downloads_folder() override;
  // Closes every window as its close button would.
  void close_all_windows();

  // A page's call, from the window with this label.
  void handle_page_call(const std::string& label, const std::string& name, const nlohmann::json& args,
                        const responder& respond);

 private:
  void run_page_api_operation(const std::string& label, const std::string& operation, const nlohmann::json& args,
                              const responder& respond);
  void forget_window(GtkWidget* window);
  static void window_destroyed_cb(GtkWidget* window, gtk_shell* self);

  GtkApplication* m_app;
  const app_context& m_context;
  const dispatcher& m_commands;
  std::map<std::string, shell_window, std::less<>> m_windows;
  WebKitWebView* m_first_view = nullptr;
};

}  // namespace vorn::shell
