#include "platform/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <optional>

#include "commands/reminders.h"
#include "commands/oauth.h"
#include "commands/window.h"
#include "lib/deep_link.h"
#include "lib/guard.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "platform/appearance.h"
#include "platform/credential_store.h"
#include "platform/gtk_shell.h"
#include "platform/resource_dir.h"
#include "platform/url_opener.h"
#include "platform/window.h"
#include "platform/window_close.h"

namespace vorn::shell {

namespace {

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

gboolean quit_now_cb(gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return G_SOURCE_REMOVE;
}

}  // namespace

application::application(const app_context& context) : m_context(context) {
  add_own_commands(m_commands, context.package.version);
  commands::add_window_commands(m_commands);
  commands::add_reminders_commands(m_commands, program_resource_dir);
  oauth::add_oauth_commands(m_commands, {oauth::process_environment(), oauth::read_settings(oauth::process_environment()),
                                         [](const std::string& address, std::function<void(shell_error)> done) {
                                           done(open_with_default_handler(address));
                                         }});
  add_credential_commands(m_commands);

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
  guarded("take a launch", [&] {
    auto args = arguments_of(command_line);
    if (g_application_command_line_get_is_remote(command_line)) {
      // A second launch: it hands over its arguments and ends without a window.
      if (self->m_shell) on_second_launch(*self->m_shell, args);
      return;
    }
    self->first_launch(args);
  });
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

// A terminated program closes its windows as a user would, so each page saves what it holds
// back, and quits through the event loop so the web processes write out storage. The program
// ends when its last window has gone, or soon after the pages' time is up; a second signal
// ends it at once.
int application::quit_on_signal_cb(application* self) {
  if (self->m_quitting || !self->m_shell) {
    g_application_quit(G_APPLICATION(self->m_app));
    return G_SOURCE_CONTINUE;
  }
  self->m_quitting = true;
  self->m_shell->close_all_windows();
  g_timeout_add(k_page_flush_limit_ms + 500, quit_now_cb, self->m_app);
  return G_SOURCE_CONTINUE;
}

int application::run(int argc, char** argv) {
  g_unix_signal_add(SIGTERM, reinterpret_cast<GSourceFunc>(quit_on_signal_cb), this);
  g_unix_signal_add(SIGINT, reinterpret_cast<GSourceFunc>(quit_on_signal_cb), this);
  return g_application_run(G_APPLICATION(m_app), argc, argv);
}

int run_application(const app_context& context, int argc, char** argv) {
  application app(context);
  return app.run(argc, argv);
}

}  // namespace vorn::shell
