#pragma once
// The Basecamp sign-in: the addresses it uses (settings from the environment, with the real
// hosts as defaults), the authorisation address, the reading of the callback address that the
// sign-in server's token function sends the browser to, and the commands built on them.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatcher.h"

namespace vorn::oauth {

inline constexpr std::string_view k_default_auth_url = "https://launchpad.37signals.com";
inline constexpr std::string_view k_default_api_url = "https://3.basecampapi.com";
inline constexpr std::string_view k_default_signin_url = "https://vorndo.app/.netlify/functions/auth";
inline constexpr std::string_view k_client_id_variable = "BASECAMP_CLIENT_ID";

// Reads one variable: the process environment first, then the ".env" file.
using env_reader = std::function<std::optional<std::string>(std::string_view)>;
env_reader process_environment();

// A configured service address: an https:// address, or http://127.0.0.1:PORT for a fake on
// this machine. Answers it without a trailing slash, or nothing when it is neither.
std::optional<std::string> checked_service_address(std::string_view text);

struct basecamp_settings {
  std::string auth_url;    // the authorisation host's base address
  std::string api_url;     // the API's base address
  std::string signin_url;  // the sign-in server's token function
  std::vector<std::string> problems;  // settings that were refused; their service stays unusable
};

basecamp_settings read_settings(const env_reader& env);

// The HTTP scope's Basecamp and sign-in entries name the configured addresses.
void scope_to_settings(std::vector<std::string>& http_scope, const basecamp_settings& settings);
nlohmann::json settings_json(const basecamp_settings& settings);

// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two uppercase hex digits.
std::string percent_encode(std::string_view text);

std::string authorization_address(std::string_view auth_url, std::string_view client_id,
                                  std::string_view redirect, std::string_view state);

// A sign-in binding value: 16 to 128 characters of A-Z, a-z, 0-9, "-" and "_".
bool valid_state(std::string_view state);
std::string random_state();

// Form-encoded pairs: "+" is a space, %XX is a byte, a "%" without two hex digits stays as it
// is, bytes that are not UTF-8 become U+FFFD. For each key the first pair counts.
std::map<std::string, std::string> decode_form(std::string_view query);

// The outcome of a callback address: the "basecamp-auth-success" payload, or the message.
struct callback_outcome {
  std::optional<nlohmann::json> payload;
  std::string error;
};
callback_outcome read_callback(std::string_view address, std::string_view client_id);

// The client identifier: BASECAMP_CLIENT_ID, or the empty text when it is absent or not UTF-8
// (with a warning). With the development switch on, the built-in development identifier.
std::string get_client_id(bool development, const env_reader& env);

struct services {
  env_reader env;
  basecamp_settings settings;
  // Hands an address to the default browser; reports an error text or nothing.
  std::function<void(const std::string& address, std::function<void(shell_error)> done)> open_url;
};

void add_oauth_commands(dispatcher& d, services s);

}  // namespace vorn::oauth
