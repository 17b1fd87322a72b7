#include "lib/app.h"

#include <cstdio>

#include "commands/oauth.h"
#include "lib/context_thread.h"
#include "lib/dotenv.h"
#include "platform/application.h"

namespace vorn {

int run(int argc, char** argv) {
  // Read once, here on the main thread, before anything can look a setting up.
  dotenv::load_once(".env");
  auto built = build_context_on_thread(build_context, k_context_thread_stack);
  if (!built.context) {
    std::fprintf(stderr, "%s\n", built.error.c_str());
    return k_startup_failure_status;
  }
  oauth::scope_to_settings(built.context->perms.http_scope, oauth::read_settings(oauth::process_environment()));
  return shell::run_application(*built.context, argc, argv);
}

}  // namespace vorn
