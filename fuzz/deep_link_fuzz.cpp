// Addresses any local program can hand over as a second launch: each input line is one argument.
// The matcher answers only an argument that starts with the scheme's prefix, the address written
// back by the parser is again an address of the scheme, and a log line never carries a query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/deep_link.h"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = {"vorn-do"};
  std::size_t start = 0;
  while (start <= input.size()) {
    auto end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    args.push_back(input.substr(start, end - start));
    start = end + 1;
  }

  if (auto link = vorn::first_deep_link(args)) {
    require(link->compare(0, vorn::k_deep_link_prefix.size(), vorn::k_deep_link_prefix) == 0);
    std::string logged = vorn::without_query(*link);
    require(logged.find_first_of("?#") == std::string::npos);
  }
  if (auto addresses = vorn::launch_addresses(args, {"vorndo"})) {
    require(!addresses->empty());
    for (const auto& address : *addresses) {
      require(address.compare(0, 7, "vorndo:") == 0);
      auto again = vorn::launch_addresses({"vorn-do", address}, {"vorndo"});
      require(again.has_value() && again->size() == 1 && again->front() == address);
    }
  }
  return 0;
}
