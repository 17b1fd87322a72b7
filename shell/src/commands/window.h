#pragma once
// Window controls and sizes of the calling window, the focus windows, and the notifications one
// window sends the others.
#include "lib/dispatcher.h"

namespace vorn::commands {

void add_window_commands(dispatcher& d);

}  // namespace vorn::commands
