/*
 * Reads the running executable's path from /proc/self/exe and derives the directory from it; an
 * unreadable link gives an empty directory and a message.
 */
#include "platform/resource_dir.h"

#include <glib.h>

namespace vorn::shell {

std::string resource_dir_for(const std::string& exe_path) {
  gchar* dir = g_path_get_dirname(exe_path.c_str());
  gchar* installed = g_build_filename(dir, "..", "lib", "vorn-do", nullptr);
  gchar* canonical = g_canonicalize_filename(installed, nullptr);
  // Copied before the frees below. For /opt/bin/vorn-do the first choice is /opt/lib/vorn-do.
  std::string answer = g_file_test(canonical, G_FILE_TEST_IS_DIR) ? canonical : dir;
  g_free(canonical);
  g_free(installed);
  g_free(dir);
  return answer;
}

commands::resource_dir_answer program_resource_dir() {
  GError* error = nullptr;
  gchar* exe = g_file_read_link("/proc/self/exe", &error);
  if (!exe) {
    std::string message = std::string("Unable to find the program's resource directory: ") + error->message;
    g_error_free(error);
    return {{}, message};
  }
  std::string dir = resource_dir_for(exe);
  g_free(exe);
  return {dir, std::nullopt};
}

}  // namespace vorn::shell
