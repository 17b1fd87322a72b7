#pragma once
// The shell on GTK and WebKitGTK: the windows by label, the page API's message handler with
// its permission checks, events to every window, and the window operations commands use.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <vector>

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

  // Geometry, state and the focus windows (gtk_shell_windows.cpp).
  std::vector<std::string> window_labels() override;
  std::optional<point> outer_position(std::string_view label) override;
  std::optional<size> outer_size(std::string_view label) override;
  std::optional<size> inner_size(std::string_view label) override;
  std::optional<rect> current_monitor(std::string_view label) override;
  shell_error set_size(std::string_view label, size s) override;
  shell_error set_min_size(std::string_view label, size s) override;
  shell_error set_position(std::string_view label, point p) override;
  shell_error show_window(std::string_view label) override;
  shell_error hide_window(std::string_view label) override;
  shell_error set_always_on_top(std::string_view label, bool on) override;
  shell_error set_visible_on_all_workspaces(std::string_view label, bool on) override;
  shell_error set_resizable(std::string_view label, bool on) override;
  shell_error set_fullscreen(std::string_view label, bool on) override;
  shell_error set_transparent_background(std::string_view label) override;
  shell_error create_focus_panel(std::string_view label, std::string_view page) override;
  bool has_panel(std::string_view label) override;
  shell_error show_panel(std::string_view label) override;
  shell_error hide_panel(std::string_view label) override;
  shell_error install_hover_activation(std::string_view label) override;
  shell_error create_fullscreen_window(std::string_view label, std::string_view page) override;

  // A page's call, from the window with this label.
  void handle_page_call(const std::string& label, const std::string& name, const nlohmann::json& args,
                        const responder& respond);

 private:
  struct page_operation;
  static const page_operation* find_page_operation(std::string_view name);
  void run_page_api_operation(const std::string& label, const std::string& operation, const nlohmann::json& args,
                              const responder& respond);
  void answer_null(const std::string& label, const nlohmann::json& args, const decoded_args& decoded,
                   const responder& respond);
  void start_dragging(const std::string& label, const nlohmann::json& args, const decoded_args& decoded,
                      const responder& respond);
  void open_url(const std::string& label, const nlohmann::json& args, const decoded_args& decoded,
                const responder& respond);
  void fetch(const std::string& label, const nlohmann::json& args, const decoded_args& decoded,
             const responder& respond);
  void forget_window(GtkWidget* window);
  // A window manager's close of a focus window leaves focus the way the window's page does.
  void watch_focus_window_close(GtkWindow* window);
  // Marks a close as the program's own, which no focus window turns into leaving focus.
  static void mark_closing(GtkWindow* window);
  static gboolean focus_window_delete_cb(GtkWidget* window, GdkEvent* event, gtk_shell* self);
  void leave_focus_on_close(const std::string& label);
  static void window_destroyed_cb(GtkWidget* window, gtk_shell* self);

  GtkApplication* m_app;
  const app_context& m_context;
  const dispatcher& m_commands;
  std::map<std::string, shell_window, std::less<>> m_windows;
  WebKitWebView* m_first_view = nullptr;
};

}  // namespace vorn::shell
