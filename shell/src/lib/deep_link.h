#pragma once
// Deep links of the "vorndo" scheme as the program receives them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

inline constexpr std::string_view k_deep_link_prefix = "vorndo://";

// The first argument of a second launch whose first nine bytes are the prefix, byte for byte.
std::optional<std::string> first_deep_link(const std::vector<std::string>& args);

// An address fit for a log line: sign-in callbacks carry tokens in their query, so the query
// and fragment are left out.
std::string without_query(std::string_view address);

// The deep-link receiver's launch addresses: the arguments after the program's name that parse as
// addresses of one of the schemes (compared without regard to case), as the parser writes them back.
// Empty when there is none.
std::optional<std::vector<std::string>> launch_addresses(const std::vector<std::string>& args,
                                                         const std::vector<std::string>& schemes);

}  // namespace vorn
