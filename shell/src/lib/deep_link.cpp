#include "lib/deep_link.h"

namespace vorn {

std::optional<std::string> first_deep_link(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg.size() > 8 && std::string_view(arg).substr(0, k_deep_link_prefix.size()) == k_deep_link_prefix) return arg;
  return std::nullopt;
}

std::string without_query(std::string_view address) {
  auto cut = address.find_first_of("?#");
  return std::string(address.substr(0, cut));
}

}  // namespace vorn
