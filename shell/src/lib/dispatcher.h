#pragma once
// Turns a page's invocation of one of the program's own commands into a call of the command.
#include <functional>
#include <map>
#include <string>

#include "lib/command_table.h"
#include "lib/shell_api.h"

namespace vorn {

struct invocation {
  std::string name;
  nlohmann::json args;
  std::string window_label;  // the calling window, as the shell knows it
};

struct command_result {
  // The answer on success (null for commands that return nothing); members keep the order in
  // which the command wrote them.
  nlohmann::ordered_json value;
  std::optional<std::string> error;  // the failure text otherwise
};

inline command_result ok(nlohmann::ordered_json value = nullptr) { return {std::move(value), std::nullopt}; }
inline command_result fail(std::string text) { return {nullptr, std::move(text)}; }
inline command_result from_shell(const shell_error& error) { return error ? fail(*error) : ok(); }

using command_fn = std::function<command_result(const invocation&, const decoded_args&, shell_api&)>;
using responder = std::function<void(command_result)>;
// A body that answers later, through the responder, exactly once.
using async_command_fn = std::function<void(const invocation&, const decoded_args&, shell_api&, const responder&)>;

class dispatcher {
 public:
  // Gives a row of the command table its body. Rows without one are not handled.
  void add(std::string_view name, command_fn body);
  void add_async(std::string_view name, async_command_fn body);

  // Answers through respond and returns true when the name is a built command; returns
  // false (and answers nothing) otherwise, so the shell can fail the call with its
  // "not found" text.
  bool dispatch(const invocation& call, shell_api& shell, const responder& respond) const;

  // Whether the command has a body yet.
  bool handles(std::string_view name) const { return m_bodies.find(name) != m_bodies.end(); }

 private:
  std::map<std::string, async_command_fn, std::less<>> m_bodies;
};

// The commands whose whole behaviour belongs to the dispatcher: the version query and the
// two that do nothing.
void add_own_commands(dispatcher& d, std::string version);

}  // namespace vorn
