/*
 * Checks a page's message and turns it into a page_message, or into the refusal text at the first
 * test that fails: object, then key, then command name.
 */
#include "lib/page_message.h"

namespace vorn {

std::variant<page_message, std::string> read_page_message(const nlohmann::json& message, std::string_view key) {
  if (!message.is_object()) return std::string("Invalid call: it is not an object");
  auto k = message.find("key");
  // An empty expected key refuses every call. The is_string test must come before get_ref, which
  // throws for a value of another type.
  if (key.empty() || k == message.end() || !k->is_string() || k->get_ref<const std::string&>() != key)
    return std::string(k_not_from_own_page);
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::string("Invalid call: it needs a command name");
  auto args = message.find("args");
  return page_message{cmd->get<std::string>(), args == message.end() ? nlohmann::json::object() : *args};
}

}  // namespace vorn
