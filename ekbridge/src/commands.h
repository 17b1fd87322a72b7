// ekbridge's operations: each takes the command line and answers the one JSON
// text that gets printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ekbridge {

// `args` is the whole command line, the program's path first. Arguments are
// taken by position only: a title such as "--x" is data, not an option.
// Answers compact JSON without the line break; a failure is always an error
// object, never "[]".
std::string run(const std::vector<std::string_view>& args);

// An error object for `message`.
std::string error_answer(std::string_view message);

}  // namespace ekbridge
