#pragma once
// The program's own commands as the page invokes them: names, argument keys and kinds in
// decoding order, and where each runs. The dispatcher decodes from this table alone; the
// shell's own page-API operations use the same decoder with their own argument lists.
#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn {

// map: a JSON object, which the operation that takes it checks member by member.
enum class arg_kind { text, number, yes_no, map };

struct arg_spec {
  std::string_view key;
  arg_kind kind;
  bool optional;
};

enum class runs_on { event_loop, async_runtime };

// Every command gets the calling window's label and the shell; `where` is read once the
// sign-in commands, the two that run on the async runtime, are built.
struct command_spec {
  std::string_view name;
  std::span<const arg_spec> args;
  runs_on where;
};

std::span<const command_spec> command_table();

// Exact, case-sensitive match of the whole name; nullptr when the table has no such command.
const command_spec* find_command(std::string_view name);

// Decoded JSON arguments by key; an optional argument that was not given is null.
struct decoded_args {
  nlohmann::json values = nlohmann::json::object();  // key -> value, null when not given

  std::string text(std::string_view key) const { return values.at(std::string(key)).get<std::string>(); }
  double number(std::string_view key) const { return values.at(std::string(key)).get<double>(); }
  bool yes_no(std::string_view key) const { return values.at(std::string(key)).get<bool>(); }
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<double> optional_number(std::string_view key) const;
  std::optional<bool> optional_yes_no(std::string_view key) const;
  const nlohmann::json& raw(std::string_view key) const { return values.at(std::string(key)); }
};

struct decode_result {
  std::optional<decoded_args> args;
  std::string error;  // the invalid-argument text when args is empty
};

// Decodes the arguments in table order and stops at the first that fails. The argument value
// must be a JSON object: anything else fails, also for a command that takes no arguments.
decode_result decode_args(const command_spec& command, const nlohmann::json& args);
decode_result decode_args(std::string_view name, std::span<const arg_spec> specs, const nlohmann::json& args);

// The shell's answer to a name that no table knows.
std::string command_not_found(std::string_view name);

}  // namespace vorn
