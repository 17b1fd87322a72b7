#include "platform/process_runner.h"

#include <gio/gio.h>

#include <memory>

namespace vorn::shell {

namespace {

struct unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

std::string take_bytes(GBytes* bytes) {
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

}  // namespace

process_outcome run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  argv.push_back(program.c_str());
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  process_outcome outcome;
  GError* error = nullptr;
  // Without a standard input flag the child reads /dev/null.
  std::unique_ptr<GSubprocess, unref> child(g_subprocess_newv(
      argv.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error));
  if (!child) {
    outcome.start_error = error ? error->message : "unknown error";
    g_clear_error(&error);
    return outcome;
  }
  outcome.started = true;
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  // Drains both pipes while waiting, so a child that writes a lot never blocks on a full pipe.
  bool read_all = g_subprocess_communicate(child.get(), nullptr, nullptr, &out, &err, &error);
  outcome.out = take_bytes(out);
  outcome.err = take_bytes(err);
  if (!read_all) {
    // Output that could not be read whole is no answer; the child still has to be waited for.
    outcome.err = std::string("failed to read the output: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    g_subprocess_wait(child.get(), nullptr, nullptr);
    return outcome;
  }
  if (g_subprocess_get_if_exited(child.get())) {
    outcome.exited_normally = true;
    outcome.exit_status = g_subprocess_get_exit_status(child.get());
  }
  return outcome;
}

}  // namespace vorn::shell
