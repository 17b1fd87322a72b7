#pragma once
// Which page-API operations of the shell a window may use, and which addresses the HTTP
// client and the URL opener may reach. The program's own commands are not in these tables.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct permissions {
  std::vector<std::string> window_patterns;  // window labels; "*" stands for any text
  std::set<std::string> granted;             // operation names
  std::vector<std::string> http_scope;       // address patterns
  std::vector<std::string> opener_scope;
};

// A glob where "*" matches any text, also the empty text; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

bool operation_allowed(const permissions& perms, std::string_view window_label, std::string_view operation);
bool address_in_scope(const std::vector<std::string>& scope, std::string_view address);

// The shell's refusal of an operation.
std::string not_allowed_by_acl(std::string_view operation);

}  // namespace vorn
