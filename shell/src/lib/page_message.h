#pragma once
// A message from a page, as it arrives: {"cmd": text, "args": value, "key": text}. The key is
// given only to the page API of a window's top frame, so a call without it came from
// somewhere else (a frame inside the page) and is refused.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>

namespace vorn {

struct page_message {
  std::string name;
  nlohmann::json args;  // as sent (an empty object when absent); its checks belong to the callee
};

std::variant<page_message, std::string> read_page_message(const nlohmann::json& message, std::string_view key);

inline constexpr std::string_view k_not_from_own_page = "Calls are accepted only from the app's own pages";

}  // namespace vorn
