/*
 * Reads KEY=value lines into a map that lookup answers from. load_once fills g_values through
 * parse, which trims each line, checks the key and hands the value to unquote. The map has no
 * lock, so load_once must finish before another thread calls lookup; after that nothing writes to
 * it.
 */
#include "lib/dotenv.h"

#include <glib.h>

#include <mutex>

namespace vorn::dotenv {

namespace {

std::map<std::string, std::string> g_values;
std::once_flag g_loaded;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool valid_key(std::string_view key) {
  if (key.empty() || g_ascii_isdigit(key.front())) return false;
  for (char c : key)
    if (!g_ascii_isalnum(c) && c != '_' && c != '.') return false;
  return true;
}

std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') return std::string(value.substr(1, value.size() - 2));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      char c = value[i];
      // A backslash escapes only a character that comes before the closing quote. In the four
      // characters "a\" the backslash at index 2 has just that quote after it (2 + 2 is not below
      // 4), so it is kept as it is and the result is a\.
      if (c == '\\' && i + 2 < value.size()) {
        char next = value[++i];
        out += next == 'n' ? '\n' : next;
      } else {
        out += c;
      }
    }
    return out;
  }
  // The '#' needs a space before it: a#b stays whole, while a #b gives a. Without a match find
  // returns npos, and substr keeps everything.
  auto comment = value.find(" #");
  return std::string(trim(value.substr(0, comment)));
}

}  // namespace

std::map<std::string, std::string> parse(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with("export ")) line = trim(line.substr(7));
    // The first '=' splits the line, so A=b=c gives A the value b=c.
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    if (!valid_key(key)) continue;
    // emplace leaves an existing entry alone, which is how the first line for a key wins.
    out.emplace(std::string(key), unquote(trim(line.substr(eq + 1))));
  }
  return out;
}

void load_once(const std::string& path) {
  std::call_once(g_loaded, [&] {
    gchar* text = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return;
    g_values = parse(std::string_view(text, size));
    g_free(text);
  });
}

std::optional<std::string> lookup(std::string_view key) {
  auto it = g_values.find(std::string(key));
  if (it == g_values.end()) return std::nullopt;
  return it->second;
}

}  // namespace vorn::dotenv
