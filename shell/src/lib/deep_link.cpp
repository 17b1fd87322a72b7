#include "lib/deep_link.h"

#include <glib.h>

namespace vorn {

std::optional<std::string> first_deep_link(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg.size() > 8 && std::string_view(arg).substr(0, k_deep_link_prefix.size()) == k_deep_link_prefix) return arg;
  return std::nullopt;
}

std::string without_query(std::string_view address) {
  auto cut = address.find_first_of("?#");
  return std::string(address.substr(0, cut));
}

std::optional<std::vector<std::string>> launch_addresses(const std::vector<std::string>& args,
                                                         const std::vector<std::string>& schemes) {
  std::vector<std::string> found;
  for (std::size_t i = 1; i < args.size(); ++i) {
    GUri* uri = g_uri_parse(args[i].c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) continue;
    for (const auto& scheme : schemes) {
      if (g_ascii_strcasecmp(scheme.c_str(), g_uri_get_scheme(uri)) == 0) {
        // GLib writes nothing back for an address it cannot write unambiguously ("scheme:/.//x" has
        // the path "//x" and no host); such an argument is not taken.
        char* text = g_uri_to_string(uri);
        if (text) found.emplace_back(text);
        g_free(text);
        break;
      }
    }
    g_uri_unref(uri);
  }
  if (found.empty()) return std::nullopt;
  return found;
}

}  // namespace vorn
