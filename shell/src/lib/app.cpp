#include "lib/app.h"

#include <cstdio>

#include "lib/context_thread.h"
#include "platform/application.h"

namespace vorn {

int run(int argc, char** argv) {
  auto built = build_context_on_thread(build_context, k_context_thread_stack);
  if (!built.context) {
    std::fprintf(stderr, "%s\n", built.error.c_str());
    return k_startup_failure_status;
  }
  return shell::run_application(*built.context, argc, argv);
}

}  // namespace vorn
