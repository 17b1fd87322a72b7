#pragma once
// A ".env" file of KEY=value lines, read once at start on the main thread into a private map.
// The process environment is never changed: workers only read the map, and a variable set in
// the real environment wins over the file.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::dotenv {

// Lines "KEY=value", "export KEY=value", blank lines and "#" comments. Values may be single-
// or double-quoted; double-quoted values know \n, \" and \\. Unquoted values end at " #".
// For a key given twice the first line counts, as a loader that never overrides would do.
std::map<std::string, std::string> parse(std::string_view text);

// Reads the file at path into the private map. A missing or unreadable file leaves it empty.
// Call once, on the main thread, before any worker reads.
void load_once(const std::string& path);

// The file's value for key, if the loaded file has one.
std::optional<std::string> lookup(std::string_view key);

}  // namespace vorn::dotenv
