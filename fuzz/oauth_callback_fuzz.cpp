// The sign-in callback: the whole input is the callback address, and it is also decoded as a bare
// form body. Reading never throws; it answers either the success payload (with no error text) or
// one error text, and whatever it answers can go to the page as JSON. The form decoder's keys and
// values are UTF-8, and encoding them again and decoding gives the same pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "commands/oauth.h"

namespace {
void require(bool condition) {
  if (!condition) std::abort();
}

bool utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

bool null_or_text(const nlohmann::json& payload, const char* key) {
  auto it = payload.find(key);
  return it != payload.end() && (it->is_null() || it->is_string());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);

  auto pairs = vorn::oauth::decode_form(input);
  std::string again;
  for (const auto& [key, value] : pairs) {
    require(utf8(key) && utf8(value));
    if (!again.empty()) again += '&';
    again += vorn::oauth::percent_encode(key) + "=" + vorn::oauth::percent_encode(value);
  }
  // An empty key encodes to a pair with nothing before "=", which the decoder still reads.
  require(vorn::oauth::decode_form(again) == pairs);

  for (const std::string& address : {input, "vorndo://oauth-callback?" + input}) {
    auto outcome = vorn::oauth::read_callback(address, "client");
    require(utf8(outcome.error));
    (void)nlohmann::json(outcome.error).dump();
    if (!outcome.payload) continue;
    const nlohmann::json& payload = *outcome.payload;
    require(outcome.error.empty());
    require(payload.is_object());
    require(payload.contains("access_token") && payload["access_token"].is_string());
    require(payload.contains("client_id") && payload["client_id"] == "client");
    require(null_or_text(payload, "expires_in") && null_or_text(payload, "refresh_token"));
    require(!payload.contains("state") || payload["state"].is_string());
    (void)payload.dump();
  }
  return 0;
}
