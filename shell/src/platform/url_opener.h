#pragma once
// Hands addresses to the desktop's default handler (browser, mail program), never through a shell.
#include <string>

#include "lib/shell_api.h"

namespace vorn::shell {

shell_error open_with_default_handler(const std::string& address);

}  // namespace vorn::shell
