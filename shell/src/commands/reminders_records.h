#pragma once
// The records the reminders helper answers with, read from its output and written for the
// page. Pure text-to-JSON functions, apart from running the helper.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vorn::commands {

// A value, or the error text the page receives instead.
struct answer {
  nlohmann::ordered_json value;
  std::optional<std::string> error;
};

// Which records a fetch reads: `RemindersList` or `RemindersTask`.
enum class record_kind { list, task };

// The list reading step: an array of records written for the page, or the error text.
answer read_record_list(std::string_view output, record_kind kind, std::string_view context);

// A `RemindersResult` written for the page, or the error text.
answer read_change_result(std::string_view output, std::string_view context);

// A path between double quotes, with quotes, backslashes and control characters escaped.
std::string quoted_path(std::string_view path);

// Standard error as text: invalid UTF-8 sequences become U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Empty when the bytes are valid UTF-8, else a description of the first fault.
std::optional<std::string> utf8_fault(std::string_view bytes);

}  // namespace vorn::commands
