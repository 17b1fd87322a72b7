#pragma once
// The program's resource directory, where its helper programs live: PREFIX/lib/vorn-do for an
// installed PREFIX/bin/vorn-do, and the program's own directory in the build tree.
#include "commands/reminders.h"

namespace vorn::shell {

// The resource directory of the program at exe_path: ../lib/vorn-do beside its directory when
// that exists (an installed program), else the program's own directory.
std::string resource_dir_for(const std::string& exe_path);

// The running program's resource directory.
commands::resource_dir_answer program_resource_dir();

}  // namespace vorn::shell
