/*
 * Decides whether a window may run an operation and whether an address lies in a scope, both with
 * the help of glob_match. An empty grant set, pattern list or scope refuses everything.
 */
#include "lib/permissions.h"

#include <glib.h>

namespace vorn {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with backtracking to the last star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries what follows it. For "a*c" and
      // "abcc" the star first takes nothing, then "b"; the first "c" matches but leaves text over,
      // so the star grows to "bc" and the last "c" completes the match.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so only stars may be left in the pattern: "a*" matches "a", while "ab"
  // does not.
  return p == pattern.size();
}

bool operation_allowed(const permissions& perms, std::string_view window_label, std::string_view operation) {
  if (!perms.granted.contains(std::string(operation))) return false;
  for (const auto& pattern : perms.window_patterns)
    if (glob_match(pattern, window_label)) return true;
  return false;
}

bool address_in_scope(const std::vector<std::string>& scope, std::string_view address) {
  // Only well-formed absolute addresses are matched, so "https://" inside some other text
  // cannot slip through a pattern.
  std::string text(address);
  // The check needs a terminated string, which a string_view does not promise, hence the copy.
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
  for (const auto& pattern : scope)
    if (glob_match(pattern, address)) return true;
  return false;
}

std::string not_allowed_by_acl(std::string_view operation) {
  std::string out = "Command ";
  out += operation;
  out += " not allowed by ACL";
  return out;
}

}  // namespace vorn
