/*
 * Holds the table of commands with the arguments each accepts, and the decoding that checks a
 * call's JSON against it. A lookup by name gives an entry, whose argument list drives decode_args;
 * that either stores one value for each listed key or stops with an error text. The optional
 * getters depend on this, since a listed key that was left out is stored as null. The table is
 * constant and lives as long as the program, so spans and pointers into it stay valid.
 */
#include "lib/command_table.h"

#include <array>

namespace vorn {

namespace {

using k = arg_kind;

// The last value in each of these makers tells whether the key may be absent or null. The opt_
// forms allow both, the short ones neither.
constexpr arg_spec t(std::string_view key) { return {key, k::text, false}; }
constexpr arg_spec n(std::string_view key) { return {key, k::number, false}; }
constexpr arg_spec b(std::string_view key) { return {key, k::yes_no, false}; }
constexpr arg_spec opt_t(std::string_view key) { return {key, k::text, true}; }
constexpr arg_spec opt_n(std::string_view key) { return {key, k::number, true}; }
constexpr arg_spec opt_b(std::string_view key) { return {key, k::yes_no, true}; }

// An empty list takes a path of its own in decode_args, where only the outer shape of the
// arguments is checked.
constexpr std::array<arg_spec, 0> no_args{};
// Keys are matched exactly, so each must be spelt as the page sends it and as the handler reads
// it. Their order decides which fault is reported when a call has several.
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
constexpr std::array auth_args{opt_t("state")};
// With all three optional, an empty object is accepted and the handler sees three absent values.
constexpr std::array secrets_args{opt_t("accessToken"), opt_t("refreshToken"), opt_t("clientSecret")};
constexpr std::array list_id_args{t("listId")};
constexpr std::array status_args{t("taskId"), b("completed")};
constexpr std::array title_args{t("taskId"), t("title")};
constexpr std::array notes_args{t("taskId"), t("notes")};
constexpr std::array task_id_args{t("taskId")};
constexpr std::array create_args{t("listId"), t("title")};
constexpr std::array theme_args{t("theme")};

constexpr auto loop = runs_on::event_loop;
constexpr auto async = runs_on::async_runtime;

// name, JSON arguments, where it runs
const std::array<command_spec, 34> k_commands{{
    {"get_app_version", no_args, loop},
    {"window_minimize", no_args, loop},
    {"window_maximize", no_args, loop},
    {"window_close", no_args, loop},
    {"enter_focus_mode", no_args, loop},
    {"open_focus_window", open_focus_window_args, loop},
    {"exit_focus_mode", exit_focus_mode_args, loop},
    {"set_focus_window_size", width_args, loop},
    {"set_focus_window_height", height_args, loop},
    {"enter_fullscreen_focus", no_args, loop},
    {"exit_fullscreen_focus", no_args, loop},
    {"enter_fullscreen_focus_handoff", handoff_args, loop},
    {"exit_fullscreen_focus_handoff", handoff_args, loop},
    {"exit_fullscreen_focus_to_home", to_home_args, loop},
    {"set_focus_mode_window_state", enabled_args, loop},
    {"refresh_main_window", no_args, loop},
    {"task_updated", task_updated_args, loop},
    {"focus_status_changed", focus_status_args, loop},
    {"start_basecamp_auth", auth_args, async},
    {"handle_oauth_callback", url_args, async},
    {"fetch_reminders_lists", no_args, loop},
    {"fetch_reminders_tasks", list_id_args, loop},
    {"update_reminders_status", status_args, loop},
    {"update_reminders_title", title_args, loop},
    {"update_reminders_notes", notes_args, loop},
    {"delete_reminders_task", task_id_args, loop},
    {"create_reminders_task", create_args, loop},
    {"open_reminders_privacy_settings", no_args, loop},
    // The Basecamp connection's settings and its secrets in the desktop's credential store.
    {"get_basecamp_settings", no_args, loop},
    {"get_basecamp_secrets", no_args, async},
    {"set_basecamp_secrets", secrets_args, async},
    {"delete_basecamp_secrets", no_args, async},
    // The page's theme choice, so native windows and dialogs match the page.
    {"set_theme_preference", theme_args, loop},
    // The export notice's "Open folder".
    {"open_downloads_folder", no_args, loop},
}};

// Names what was received for an error message. A boolean shows its value, and signed and unsigned
// integers share one name.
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

// Names what was expected, the other half of the message built from type_name.
std::string_view wanted_name(arg_kind kind) {
  switch (kind) {
    case arg_kind::text:
      return "a string";
    case arg_kind::number:
      return "f64";
    case arg_kind::yes_no:
      return "a boolean";
    case arg_kind::map:
      return "a map";
  }
  return "a value";
}

// Nothing is converted: the text "5" is not a number and 1 is not a boolean. Integers and
// fractions both pass as numbers.
bool matches(arg_kind kind, const nlohmann::json& value) {
  switch (kind) {
    case arg_kind::text:
      return value.is_string();
    case arg_kind::number:
      return value.is_number();
    case arg_kind::yes_no:
      return value.is_boolean();
    case arg_kind::map:
      return value.is_object();
  }
  return false;
}

// Builds, for example, "invalid args `taskId` for command `task_updated`: " followed by the
// reason.
std::string invalid_args(std::string_view name, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += name;
  out += "`: ";
  out += reason;
  return out;
}

}  // namespace

std::span<const command_spec> command_table() { return k_commands; }

// Compares names exactly, case included, and answers null for an unknown one. The pointer leads
// into the table itself, so the caller must not free it.
const command_spec* find_command(std::string_view name) {
  for (const auto& command : k_commands)
    if (command.name == name) return &command;
  return nullptr;
}

// The key must be one the command lists: at throws for an unknown key instead of reporting it as
// absent. A stored null is how decode_args marks a value that wasn't given.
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
  return decode_args(command.name, command.args, args);
}

// Goes through the listed arguments in order and stops at the first fault, so a failed call yields
// no partly filled result. Keys that aren't listed are ignored.
decode_result decode_args(std::string_view name, std::span<const arg_spec> specs, const nlohmann::json& args) {
  decoded_args out;
  // A command without arguments still takes an object; the message names the whole value.
  if (specs.empty() && !args.is_object()) {
    std::string reason = "invalid type: ";
    reason += type_name(args);
    reason += ", expected a map";
    std::string text = "invalid args for command `";
    text += name;
    text += "`: ";
    text += reason;
    return {std::nullopt, text};
  }
  for (const auto& arg : specs) {
    std::string key(arg.key);
    // Stays null when the key is missing and also when the arguments aren't an object at all.
    const nlohmann::json* value = nullptr;
    if (args.is_object()) {
      if (auto it = args.find(key); it != args.end()) value = &*it;
    }
    // A null in a required argument doesn't count as missing. It goes on to the kind check and is
    // reported as "invalid type: null, expected a string" or the like.
    if (!value || (arg.optional && value->is_null())) {
      // Optional keys may be left out of an object, but something that isn't an object fails even
      // here: null arguments for start_basecamp_auth report "state" as missing.
      if (arg.optional && args.is_object()) {
        // Storing the null, not skipping the key, is what lets the optional getters tell an absent
        // value from an unlisted key.
        out.values[key] = nullptr;
        continue;
      }
      std::string reason = "command ";
      reason += name;
      reason += " missing required key ";
      reason += arg.key;
      return {std::nullopt, invalid_args(name, arg.key, reason)};
    }
    if (!matches(arg.kind, *value)) {
      std::string reason = "invalid type: ";
      reason += type_name(*value);
      reason += ", expected ";
      reason += wanted_name(arg.kind);
      return {std::nullopt, invalid_args(name, arg.key, reason)};
    }
    // Numbers are stored in one form: a width sent as the integer 300 is kept as 300.0.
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
