#include "lib/command_table.h"

#include <array>

namespace vorn {

namespace {

using k = arg_kind;

constexpr arg_spec t(std::string_view key) { return {key, k::text, false}; }
constexpr arg_spec n(std::string_view key) { return {key, k::number, false}; }
constexpr arg_spec b(std::string_view key) { return {key, k::yes_no, false}; }
constexpr arg_spec opt_t(std::string_view key) { return {key, k::text, true}; }
constexpr arg_spec opt_n(std::string_view key) { return {key, k::number, true}; }
constexpr arg_spec opt_b(std::string_view key) { return {key, k::yes_no, true}; }

constexpr std::array<arg_spec, 0> no_args{};
constexpr std::array open_focus_window_args{t("taskId"),       t("taskName"),      opt_n("duration"),
                                            opt_n("timeSpent"), opt_n("anchorLeft"), opt_n("anchorRight"),
                                            opt_n("anchorTop"), opt_b("preserveWindowGeometry")};
constexpr std::array exit_focus_mode_args{opt_t("taskId"), opt_n("width"), opt_n("height")};
constexpr std::array width_args{n("width")};
constexpr std::array height_args{n("height")};
constexpr std::array handoff_args{t("taskId"), t("taskName"), opt_n("duration"), opt_n("timeSpent")};
constexpr std::array to_home_args{t("taskId"), opt_b("completeOnHome"), opt_n("elapsedMs")};
constexpr std::array enabled_args{b("enabled")};
constexpr std::array task_updated_args{t("taskId"), t("text")};
constexpr std::array focus_status_args{opt_t("activeTaskId")};
constexpr std::array url_args{t("url")};
constexpr std::array list_id_args{t("listId")};
constexpr std::array status_args{t("taskId"), b("completed")};
constexpr std::array title_args{t("taskId"), t("title")};
constexpr std::array notes_args{t("taskId"), t("notes")};
constexpr std::array task_id_args{t("taskId")};
constexpr std::array create_args{t("listId"), t("title")};
constexpr std::array theme_args{t("theme")};

constexpr auto loop = runs_on::event_loop;
constexpr auto async = runs_on::async_runtime;

// name, gets window, gets application, JSON arguments, where it runs
const std::array<command_spec, 30> k_commands{{
    {"get_app_version", false, false, no_args, loop},
    {"window_minimize", true, false, no_args, loop},
    {"window_maximize", true, false, no_args, loop},
    {"window_close", true, false, no_args, loop},
    {"enter_focus_mode", false, true, no_args, loop},
    {"open_focus_window", false, true, open_focus_window_args, loop},
    {"exit_focus_mode", true, true, exit_focus_mode_args, loop},
    {"set_focus_window_size", true, false, width_args, loop},
    {"set_focus_window_height", true, false, height_args, loop},
    {"enter_fullscreen_focus", true, false, no_args, loop},
    {"exit_fullscreen_focus", true, false, no_args, loop},
    {"enter_fullscreen_focus_handoff", true, true, handoff_args, loop},
    {"exit_fullscreen_focus_handoff", true, true, handoff_args, loop},
    {"exit_fullscreen_focus_to_home", true, true, to_home_args, loop},
    {"set_focus_mode_window_state", true, true, enabled_args, loop},
    {"refresh_main_window", false, true, no_args, loop},
    {"task_updated", false, true, task_updated_args, loop},
    {"focus_status_changed", false, true, focus_status_args, loop},
    {"start_basecamp_auth", false, true, no_args, async},
    {"handle_oauth_callback", false, true, url_args, async},
    {"fetch_reminders_lists", false, true, no_args, loop},
    {"fetch_reminders_tasks", false, true, list_id_args, loop},
    {"update_reminders_status", false, true, status_args, loop},
    {"update_reminders_title", false, true, title_args, loop},
    {"update_reminders_notes", false, true, notes_args, loop},
    {"delete_reminders_task", false, true, task_id_args, loop},
    {"create_reminders_task", false, true, create_args, loop},
    {"open_reminders_privacy_settings", false, false, no_args, loop},
    // The page's theme choice, so native windows and dialogs match the page.
    {"set_theme_preference", false, false, theme_args, loop},
    // The export notice's "Open folder".
    {"open_downloads_folder", false, false, no_args, loop},
}};

std::string_view type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string_view wanted_name(arg_kind kind) {
  switch (kind) {
    case arg_kind::text:
      return "a string";
    case arg_kind::number:
      return "f64";
    case arg_kind::yes_no:
      return "a boolean";
  }
  return "a value";
}

bool matches(arg_kind kind, const nlohmann::json& value) {
  switch (kind) {
    case arg_kind::text:
      return value.is_string();
    case arg_kind::number:
      return value.is_number();
    case arg_kind::yes_no:
      return value.is_boolean();
  }
  return false;
}

std::string invalid_args(const command_spec& command, const arg_spec& arg, std::string_view reason) {
  std::string out = "invalid args `";
  out += arg.key;
  out += "` for command `";
  out += command.name;
  out += "`: ";
  out += reason;
  return out;
}

}  // namespace

std::span<const command_spec> command_table() { return k_commands; }

const command_spec* find_command(std::string_view name) {
  for (const auto& command : k_commands)
    if (command.name == name) return &command;
  return nullptr;
}

std::optional<std::string> decoded_args::optional_text(std::string_view key) const {
  const auto& v = values.at(std::string(key));
  return v.is_null() ? std::nullopt : std::optional(v.get<std::string>());
}
std::optional<double> decoded_args::optional_number(std::string_view key) const {
  const auto& v = values.at(std::string(key));
  return v.is_null() ? std::nullopt : std::optional(v.get<double>());
}
std::optional<bool> decoded_args::optional_yes_no(std::string_view key) const {
  const auto& v = values.at(std::string(key));
  return v.is_null() ? std::nullopt : std::optional(v.get<bool>());
}

decode_result decode_args(const command_spec& command, const nlohmann::json& args) {
  decoded_args out;
  for (const auto& arg : command.args) {
    std::string key(arg.key);
    const nlohmann::json* value = nullptr;
    if (args.is_object()) {
      if (auto it = args.find(key); it != args.end()) value = &*it;
    }
    if (!value || (arg.optional && value->is_null())) {
      if (arg.optional && args.is_object()) {
        out.values[key] = nullptr;
        continue;
      }
      std::string reason = "command ";
      reason += command.name;
      reason += " missing required key ";
      reason += arg.key;
      return {std::nullopt, invalid_args(command, arg, reason)};
    }
    if (!matches(arg.kind, *value)) {
      std::string reason = "invalid type: ";
      reason += type_name(*value);
      reason += ", expected ";
      reason += wanted_name(arg.kind);
      return {std::nullopt, invalid_args(command, arg, reason)};
    }
    if (arg.kind == arg_kind::number)
      out.values[key] = value->get<double>();
    else
      out.values[key] = *value;
  }
  return {std::move(out), {}};
}

std::string command_not_found(std::string_view name) {
  std::string out = "Command ";
  out += name;
  out += " not found";
  return out;
}

}  // namespace vorn
