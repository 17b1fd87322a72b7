#pragma once
// The shell's application: one GtkApplication, unique on the session bus, that opens the
// configured windows when the event loop is ready and hands second launches to the hooks.
#include <memory>
#include <string>
#include <vector>

#include "lib/context.h"
#include "lib/dispatcher.h"

namespace vorn::shell {

class gtk_shell;

class application {
 public:
  explicit application(const app_context& context);
  ~application();
  application(const application&) = delete;
  application& operator=(const application&) = delete;

  // Runs the event loop until the program ends; the exit status.
  int run(int argc, char** argv);

  // Registers on the session bus and opens the windows as a first launch with these
  // arguments would, without entering the event loop (for running inside another loop).
  bool start(const std::vector<std::string>& args);

  gtk_shell* shell() { return m_shell.get(); }
  dispatcher& commands() { return m_commands; }

 private:
  static int command_line_cb(void* app, void* command_line, application* self);
  static int quit_on_signal_cb(application* self);
  void first_launch(const std::vector<std::string>& args);

  const app_context& m_context;
  dispatcher m_commands;
  std::unique_ptr<gtk_shell> m_shell;
  bool m_quitting = false;
  void* m_app;  // GtkApplication*
};

int run_application(const app_context& context, int argc, char** argv);

}  // namespace vorn::shell
