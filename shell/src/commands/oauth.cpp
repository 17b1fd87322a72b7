/*
 * Runs the Basecamp sign-in: builds the authorization address, has it opened in the browser, and
 * turns the callback address into an event for the main window's page. read_settings checks the
 * service addresses taken from the environment, and any problem it lists makes start_basecamp_auth
 * refuse. The binding value travels out in the address and comes back in the callback; nothing
 * here stores or compares it. Failures reach the page twice, as an event when the main window
 * exists and as the command's failed response.
 */
#include "commands/oauth.h"

#include <glib.h>
#include <sys/random.h>

#include <cstdlib>

#include "lib/deep_link.h"
#include "lib/dotenv.h"
#include "lib/hooks.h"
#include "lib/log.h"

namespace vorn::oauth {

namespace {

// Never used: both commands pass the development switch off.
constexpr std::string_view k_development_client_id = "5f1c0a3e9b7d24c6e8a0f13b579d2c4e6a8b0d1f";

std::string without_trailing_slash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Returns -1 for anything but a hexadecimal digit, which callers must test before doing arithmetic
// with the result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one key or value of a form: "a+b%21" gives "a b!". A "%" without two hexadecimal digits
// after it stays as it is. Decoded bytes can form invalid UTF-8, so they are repaired before the
// text goes into JSON, whose serialisation throws on such bytes by default.
std::string decode_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

void emit_error_if_main(shell_api& shell, const std::string& message) {
  if (shell.window_exists(k_main_window)) (void)shell.emit("basecamp-auth-error", message);
}

}  // namespace

// The real environment wins over the dotenv lookup, even with an empty value: the lookup happens
// only when the variable is not set at all. The key is copied because getenv needs a terminated
// string, which a string_view does not promise.
env_reader process_environment() {
  return [](std::string_view key) -> std::optional<std::string> {
    std::string name(key);
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return dotenv::lookup(key);
  };
}

std::optional<std::string> checked_service_address(std::string_view text) {
  std::string address(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_error_free(error);
    return std::nullopt;
  }
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  bool plain = g_uri_get_userinfo(uri) == nullptr && g_uri_get_query(uri) == nullptr && g_uri_get_fragment(uri) == nullptr;
  int port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (!plain || host.empty()) return std::nullopt;
  if (scheme == "https") return without_trailing_slash(address);
  // A fake on this machine may speak plain http, and only on the loopback address.
  if (scheme == "http" && host == "127.0.0.1" && port > 0) return without_trailing_slash(address);
  return std::nullopt;
}

// Unset and empty variables take the default. A refused value does not fall back to it: the field
// is left untouched and a problem is recorded, so a mistyped test address cannot quietly lead to
// the real service.
basecamp_settings read_settings(const env_reader& env) {
  basecamp_settings out;
  auto one = [&](std::string_view variable, std::string_view fallback, std::string& into) {
    auto value = env(variable);
    if (!value || value->empty()) {
      into = std::string(fallback);
      return;
    }
    if (auto checked = checked_service_address(*value)) {
      into = *checked;
      return;
    }
    out.problems.push_back(std::string(variable) + " must be an https:// address, or http://127.0.0.1:PORT for a local test server");
  };
  one("VORN_BASECAMP_AUTH_URL", k_default_auth_url, out.auth_url);
  one("VORN_BASECAMP_API_URL", k_default_api_url, out.api_url);
  one("VORN_SIGNIN_URL", k_default_signin_url, out.signin_url);
  return out;
}

void scope_to_settings(std::vector<std::string>& http_scope, const basecamp_settings& settings) {
  std::erase_if(http_scope, [](const std::string& pattern) {
    return pattern.find("37signals.com") != std::string::npos || pattern.find("basecampapi.com") != std::string::npos ||
           pattern.find("/.netlify/functions/") != std::string::npos;
  });
  if (!settings.auth_url.empty()) http_scope.push_back(settings.auth_url + "/*");
  if (!settings.api_url.empty()) http_scope.push_back(settings.api_url + "/*");
  if (!settings.signin_url.empty()) http_scope.push_back(settings.signin_url);
}

nlohmann::json settings_json(const basecamp_settings& settings) {
  return {{"authUrl", settings.auth_url},
          {"apiUrl", settings.api_url},
          {"signinUrl", settings.signin_url},
          {"problems", settings.problems}};
}

// The loop variable is unsigned because a negative char would index outside the digit table. Each
// byte is encoded on its own: "é" is C3 A9 in UTF-8 and becomes "%C3%A9". Three output characters
// per byte is the worst case, hence the reserve.
std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string authorization_address(std::string_view auth_url, std::string_view client_id, std::string_view redirect,
                                  std::string_view state) {
  std::string out(auth_url);
  out += "/authorization/new?type=web_server&client_id=";
  out += percent_encode(client_id);
  out += "&redirect_uri=";
  out += percent_encode(redirect);
  out += "&state=";
  out += percent_encode(state);
  return out;
}

// Allows 16 to 128 ASCII letters, digits, "-" and "_", none of which percent_encode changes, so
// the value appears in the address exactly as given.
bool valid_state(std::string_view state) {
  if (state.size() < 16 || state.size() > 128) return false;
  for (char c : state)
    if (!g_ascii_isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

// 24 random bytes become 48 lowercase hexadecimal digits, which satisfies valid_state.
std::string random_state() {
  unsigned char bytes[24];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or return -1 when interrupted, so only a positive
  // count moves the position on.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Splits on "&" and "=" before decoding, so an encoded "%26" inside a value does not end it. Only
// the first "=" separates: "a=b=c" gives "a" the value "b=c", and a key without "=" gets an empty
// value. With "a=1&a=2" the result is 1.
std::map<std::string, std::string> decode_form(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string key = decode_component(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : decode_component(pair.substr(eq + 1));
    out.emplace(std::move(key), std::move(value));  // keeps the first
  }
  return out;
}

// Returns either a payload or an error text. An error in the query is looked for first, so it wins
// even if a token is present, and its description is preferred over the bare code.
callback_outcome read_callback(std::string_view address, std::string_view client_id) {
  std::string text(address);
  GError* error = nullptr;
  // The ENCODED flag keeps the query's escapes in place; decode_form needs them to tell separators
  // from data.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    // GLib quotes the offending part of the address, which may not be UTF-8; the text goes to the page.
    gchar* reason = g_utf8_make_valid(error->message, -1);
    std::string message = std::string("Failed to parse OAuth URL: ") + reason;
    g_free(reason);
    g_error_free(error);
    return {std::nullopt, message};
  }
  std::string query = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
  g_uri_unref(uri);
  auto pairs = decode_form(query);
  if (auto e = pairs.find("error"); e != pairs.end()) {
    auto description = pairs.find("error_description");
    return {std::nullopt, description != pairs.end() ? description->second : e->second};
  }
  auto access = pairs.find("access_token");
  if (access == pairs.end()) return {std::nullopt, "No access token received"};
  // A missing field becomes JSON null rather than being left out. Present ones stay text, so
  // expires_in is a string and not a number.
  auto optional = [&](const char* key) -> nlohmann::json {
    auto it = pairs.find(key);
    return it == pairs.end() ? nlohmann::json(nullptr) : nlohmann::json(it->second);
  };
  nlohmann::json payload = {{"access_token", access->second},
                            {"client_id", std::string(client_id)},
                            {"expires_in", optional("expires_in")},
                            {"refresh_token", optional("refresh_token")}};
  // The page accepts a callback only for a sign-in it started; the binding value tells which.
  if (auto state = pairs.find("state"); state != pairs.end()) payload["state"] = state->second;
  return {std::move(payload), {}};
}

// A missing value and one that is not valid UTF-8 both give an empty string and a warning. A
// variable set to nothing also returns empty, but without the warning.
std::string get_client_id(bool development, const env_reader& env) {
  if (development) return std::string(k_development_client_id);
  auto value = env(k_client_id_variable);
  if (!value || !g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) {
    log::warning("BASECAMP_CLIENT_ID not found in environment");
    return {};
  }
  return *value;
}

// The services are held by a shared pointer that each handler copies, so they live as long as the
// handlers do.
void add_oauth_commands(dispatcher& d, services s) {
  auto shared = std::make_shared<services>(std::move(s));

  d.add("get_basecamp_settings", [shared](const invocation&, const decoded_args&, shell_api&) {
    return ok(settings_json(shared->settings));
  });

  // All checks come before the browser is opened, and each refusal responds once and returns. A
  // successful response means only that the address was opened; the sign-in result arrives later
  // through handle_oauth_callback.
  d.add_async("start_basecamp_auth", [shared](const invocation&, const decoded_args& args, shell_api& shell,
                                              const responder& respond) {
    const bool is_dev = false;
    std::string client_id = get_client_id(is_dev, shared->env);
    auto refuse = [&](const std::string& message) {
      emit_error_if_main(shell, message);
      respond(fail(message));
    };
    if (client_id.empty()) return refuse("BASECAMP_CLIENT_ID not configured");
    if (!shared->settings.problems.empty()) return refuse(shared->settings.problems.front());
    auto given = args.optional_text("state");
    if (given && !valid_state(*given)) return refuse("Invalid sign-in state");
    std::string state = given ? *given : random_state();
    std::string address = authorization_address(shared->settings.auth_url, client_id, shared->settings.signin_url, state);
    // The query names the client and the binding value: only the host and path are logged.
    log::info("[Basecamp OAuth] Opening auth URL: %s", without_query(address).c_str());
    log::info("[Basecamp OAuth] isDev: %s, redirect_uri: %s", is_dev ? "true" : "false",
              shared->settings.signin_url.c_str());
    // The completion may run after this handler has returned, so it captures a pointer and a copy
    // of the responder instead of references to locals. The shell must outlive it.
    shell_api* target = &shell;
    shared->open_url(address, [target, respond](shell_error error) {
      if (!error) return respond(ok());
      std::string message = "Failed to open browser: " + *error;
      emit_error_if_main(*target, message);
      respond(fail(message));
    });
  });

  d.add_async("handle_oauth_callback", [shared](const invocation&, const decoded_args& args, shell_api& shell,
                                                const responder& respond) {
    std::string address = args.text("url");
    // The callback's query can carry tokens, so it is cut off before logging.
    log::info("[Basecamp OAuth] Received callback URL: %s", without_query(address).c_str());
    auto outcome = read_callback(address, get_client_id(false, shared->env));
    if (!outcome.payload) {
      emit_error_if_main(shell, outcome.error);
      return respond(fail(outcome.error));
    }
    // Without a main window the payload is dropped, yet the command still succeeds.
    if (shell.window_exists(k_main_window)) {
      (void)shell.emit("basecamp-auth-success", *outcome.payload);
      (void)shell.focus_window(k_main_window);
    }
    respond(ok());
  });
}

}  // namespace vorn::oauth
