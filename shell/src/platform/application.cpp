#include "platform/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <optional>

#include "commands/window.h"
#include "lib/deep_link.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "platform/appearance.h"
#include "platform/gtk_shell.h"
#include "platform/window.h"

namespace vorn::shell {

namespace {

// Platform services, registered in a fixed order at start. The updater, clipboard and
// shell-command runner are registered for completeness: nothing asks them to act, and no
// page may call them.
constexpr const char* k_services[] = {"shell-command runner", "clipboard", "URL opener",    "updater",
                                      "deep-link receiver",   "HTTP client", "floating panels", "single instance"};

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

gboolean quit_on_signal_cb(gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return G_SOURCE_CONTINUE;
}

}  // namespace

application::application(const app_context& context) : m_context(context) {
  add_own_commands(m_commands, context.package.version);
  commands::add_window_commands(m_commands);
  for (const char* service : k_services) log::debug("[Services] %s registered", service);

  GtkApplication* app = gtk_application_new(context.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_set_application_name(context.package.product_name.c_str());
  g_signal_connect(app, "command-line", G_CALLBACK(command_line_cb), this);
  m_app = app;
}

application::~application() {
  m_shell.reset();
  g_object_unref(m_app);
}

int application::command_line_cb(void*, void* command_line_ptr, application* self) {
  auto* command_line = static_cast<GApplicationCommandLine*>(command_line_ptr);
  auto args = arguments_of(command_line);
  if (g_application_command_line_get_is_remote(command_line)) {
    // A second launch: it hands over its arguments and ends without a window.
    if (self->m_shell) on_second_launch(*self->m_shell, args);
    return 0;
  }
  self->first_launch(args);
  return 0;
}

void application::first_launch(const std::vector<std::string>& args) {
  if (m_shell) return;
  follow_desktop_color_scheme();
  set_default_window_icon();
  m_shell = std::make_unique<gtk_shell>(GTK_APPLICATION(m_app), m_context, m_commands);
  for (const auto& config : m_context.windows) m_shell->open_window(config);
  run_startup_hook(*m_shell, vorn::launch_addresses(args, m_context.deep_link_schemes));
}

bool application::start(const std::vector<std::string>& args) {
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(m_app), nullptr, &error)) {
    log::debug("[Application] Failed to register: %s", error->message);
    g_error_free(error);
    return false;
  }
  if (g_application_get_is_remote(G_APPLICATION(m_app))) return false;
  // Keeps the application alive without a window, as the event loop of run would.
  g_application_hold(G_APPLICATION(m_app));
  first_launch(args);
  return true;
}

int application::run(int argc, char** argv) {
  // A terminated program quits through the event loop so the web processes write out storage.
  g_unix_signal_add(SIGTERM, quit_on_signal_cb, m_app);
  g_unix_signal_add(SIGINT, quit_on_signal_cb, m_app);
  return g_application_run(G_APPLICATION(m_app), argc, argv);
}

int run_application(const app_context& context, int argc, char** argv) {
  application app(context);
  return app.run(argc, argv);
}

}  // namespace vorn::shell
