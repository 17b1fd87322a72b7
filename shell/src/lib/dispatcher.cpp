/*
 * Keeps one body per command and runs it when a page calls the command. Bodies are stored in the
 * async form, and add wraps a synchronous one so that it responds before dispatch returns.
 * dispatch finds the table row and the body, decodes the arguments by the row, then calls the
 * body.
 */
#include "lib/dispatcher.h"

#include <stdexcept>

namespace vorn {

void dispatcher::add(std::string_view name, command_fn body) {
  if (!find_command(name)) throw std::logic_error("no such command in the table: " + std::string(name));
  add_async(name, [body = std::move(body)](const invocation& call, const decoded_args& args, shell_api& shell,
                                           const responder& respond) { respond(body(call, args, shell)); });
}

void dispatcher::add_async(std::string_view name, async_command_fn body) {
  if (!find_command(name)) throw std::logic_error("no such command in the table: " + std::string(name));
  m_bodies.insert_or_assign(std::string(name), std::move(body));
}

bool dispatcher::dispatch(const invocation& call, shell_api& shell, const responder& respond) const {
  const command_spec* spec = find_command(call.name);
  if (!spec) return false;
  auto body = m_bodies.find(call.name);
  if (body == m_bodies.end()) return false;
  auto decoded = decode_args(*spec, call.args);
  if (!decoded.args) {
    // Bad arguments still count as handled: the page gets the decoding error and not the "not
    // found" text.
    respond(fail(decoded.error));
    return true;
  }
  // decoded lives only until dispatch returns, so a body that answers later must copy what it
  // needs from the arguments.
  body->second(call, *decoded.args, shell, respond);
  return true;
}

void add_own_commands(dispatcher& d, std::string version) {
  d.add("get_app_version", [version](const invocation&, const decoded_args&, shell_api&) { return ok(version); });
  d.add("enter_focus_mode", [](const invocation&, const decoded_args&, shell_api&) { return ok(); });
  d.add("exit_fullscreen_focus", [](const invocation&, const decoded_args&, shell_api&) { return ok(); });
}

}  // namespace vorn
