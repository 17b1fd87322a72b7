// A page's call of one of the program's commands: the first line names the command (any bytes),
// the rest is the argument text. Decoding never crashes or throws, and answers either arguments
// of the declared kinds or one error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/command_table.h"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto cut = input.find('\n');
  std::string name = input.substr(0, cut);
  std::string body = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  const vorn::command_spec* command = vorn::find_command(name);
  if (command == nullptr) {
    require(!vorn::command_not_found(name).empty());
    // Every input also goes to a real command, so argument decoding is reached without luck.
    auto table = vorn::command_table();
    require(!table.empty());
    command = &table[size % table.size()];
  }
  nlohmann::json args = nlohmann::json::parse(body, nullptr, false);
  vorn::decode_result result = vorn::decode_args(*command, args);
  if (!result.args) {
    require(!result.error.empty());
    return 0;
  }
  for (const auto& spec : command->args) {
    const auto& value = result.args->values.at(std::string(spec.key));
    if (value.is_null()) {
      require(spec.optional);
      continue;
    }
    switch (spec.kind) {
      case vorn::arg_kind::text: require(value.is_string()); break;
      case vorn::arg_kind::number: require(value.is_number()); break;
      case vorn::arg_kind::yes_no: require(value.is_boolean()); break;
    }
  }
  return 0;
}
