/*
 * Each command that needs the helper builds an argument list whose first word names the action,
 * and passes it to fetch or change. Both go through run_ekbridge, which yields the raw output or
 * an error text, and hand the output to the matching reader of the records code. An error at any
 * stage travels in the answer until to_result turns it into a failed command. The command that
 * opens the store's folder takes no part in this and talks to the desktop instead.
 */
#include "commands/reminders.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "platform/process_runner.h"

namespace vorn::commands {

namespace {

constexpr const char* k_helper_name = "ekbridge";
constexpr const char* k_open_failed = "Failed to open Reminders privacy settings";

answer fetch(const resource_dir_fn& resources, std::vector<std::string> args, record_kind kind,
             std::string_view context) {
  // On success the value is a JSON string holding the raw output; on failure it is null and
  // reading it as a string would throw, so the error check comes first.
  answer output = run_ekbridge(resources(), args);
  if (output.error) return output;
  return read_record_list(output.value.get<std::string>(), kind, context);
}

// Runs like fetch, but expects a single result object. A helper that exits with success can still
// report an error inside its JSON, and read_change_result turns that into a failure.
answer change(const resource_dir_fn& resources, std::vector<std::string> args, std::string_view context) {
  answer output = run_ekbridge(resources(), args);
  if (output.error) return output;
  return read_change_result(output.value.get<std::string>(), context);
}

command_result to_result(answer a) {
  if (a.error) return fail(std::move(*a.error));
  return ok(std::move(a.value));
}

// The store has no settings pane of its own: its folder, opened with the desktop's default
// handler, shows the user where it is and lets them fix its permissions.
command_result open_store_folder() {
  // The store's folder may not have been created yet, so the nearest existing one is opened.
  std::string folder = existing_folder_for(reminders_store_folder());
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(folder.c_str()), g_object_unref);
  // The address text belongs to this function and is freed before either return.
  gchar* uri = g_file_get_uri(file.get());
  GError* error = nullptr;
  bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (opened) return ok();
  std::string message = std::string(k_open_failed) + ": " + (error ? error->message : "unknown error");
  g_clear_error(&error);
  return fail(message);
}

}  // namespace

answer run_ekbridge(const resource_dir_answer& resources, const std::vector<std::string>& args) {
  if (resources.error) return {nullptr, *resources.error};
  gchar* joined = g_build_filename(resources.dir.c_str(), k_helper_name, nullptr);
  std::string path(joined);
  g_free(joined);

  struct stat info;
  // A missing helper is told apart here, so the message can show the path that was tried.
  if (::stat(path.c_str(), &info) != 0) return {nullptr, "Ekbridge not found at: " + quoted_path(path)};

  shell::process_outcome run = shell::run_program(path, args);
  if (!run.started) return {nullptr, "Failed to execute ekbridge: " + run.start_error};
  if (!run.succeeded()) return {nullptr, "Ekbridge error: " + lossy_utf8(run.err)};
  // Output is checked strictly because it becomes a JSON string and is parsed; standard error
  // above is merely repaired, since it just goes into a message.
  if (auto fault = utf8_fault(run.out)) return {nullptr, "Invalid UTF-8 output: " + *fault};
  return {run.out, std::nullopt};
}

std::string reminders_store_folder() {
  const char* configured = g_getenv("VORN_REMINDERS_DIR");
  if (configured != nullptr && *configured != '\0') return configured;
  gchar* path = g_build_filename(g_get_user_data_dir(), "vorn-do", "reminders", nullptr);
  std::string folder(path);
  g_free(path);
  return folder;
}

std::string existing_folder_for(const std::string& folder) {
  std::string candidate = folder;
  while (!g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR)) {
    gchar* parent = g_path_get_dirname(candidate.c_str());
    std::string next(parent);
    g_free(parent);
    // The parent of "/" is "/" and that of "." is ".", so an unchanged name means the top is
    // reached and the loop must stop.
    if (next == candidate) break;
    candidate = std::move(next);
  }
  return candidate;
}

void add_reminders_commands(dispatcher& d, resource_dir_fn resources) {
  // The handlers outlive this call, so they share ownership of the function. It is called anew for
  // each command, not once here.
  auto r = std::make_shared<resource_dir_fn>(std::move(resources));
  d.add("fetch_reminders_lists", [r](const invocation&, const decoded_args&, shell_api&) {
    return to_result(fetch(*r, {"lists"}, record_kind::list, "reminders lists"));
  });
  d.add("fetch_reminders_tasks", [r](const invocation&, const decoded_args& args, shell_api&) {
    return to_result(fetch(*r, {"tasks", args.text("listId")}, record_kind::task, "reminders tasks"));
  });
  d.add("update_reminders_status", [r](const invocation&, const decoded_args& args, shell_api&) {
    // Program arguments are text, so the boolean travels as a word.
    std::string status = args.yes_no("completed") ? "true" : "false";
    return to_result(change(*r, {"update-status", args.text("taskId"), status}, "update reminders status"));
  });
  d.add("update_reminders_title", [r](const invocation&, const decoded_args& args, shell_api&) {
    return to_result(change(*r, {"update-title", args.text("taskId"), args.text("title")}, "update reminders title"));
  });
  d.add("update_reminders_notes", [r](const invocation&, const decoded_args& args, shell_api&) {
    return to_result(change(*r, {"update-notes", args.text("taskId"), args.text("notes")}, "update reminders notes"));
  });
  d.add("delete_reminders_task", [r](const invocation&, const decoded_args& args, shell_api&) {
    return to_result(change(*r, {"delete-task", args.text("taskId")}, "delete reminders task"));
  });
  d.add("create_reminders_task", [r](const invocation&, const decoded_args& args, shell_api&) {
    return to_result(change(*r, {"create-task", args.text("listId"), args.text("title")}, "create reminders task"));
  });
  d.add("open_reminders_privacy_settings",
        [](const invocation&, const decoded_args&, shell_api&) { return open_store_folder(); });
}

}  // namespace vorn::commands
