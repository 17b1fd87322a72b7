/*
 * Keeps one connection's three secrets as a single JSON text in the desktop's secret storage and
 * lets pages read, write and remove it through three asynchronous commands. A command starts a
 * libsecret call and sends a heap-allocated responder along; the matching callback finishes the
 * call and answers the page. Beside the stored item there is a process-wide copy, set by a write
 * and dropped by a delete, which a read falls back on when the lookup fails or finds no item.
 */
#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>

#include "lib/log.h"

namespace vorn::shell {

namespace {

constexpr const char* k_label = "Vorn Do: Basecamp connection";
constexpr const char* k_secret_keys[] = {"accessToken", "refreshToken", "clientSecret"};

// The schema is static because libsecret gets its address for calls that finish after the command
// has returned. The entry with a null name ends the attribute list.
const SecretSchema* connection_schema() {
  static const SecretSchema schema = {"com.vorn.todo.BasecampConnection",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

// The session's copy: what was last written, for when there is no Secret Service to hold it.
std::optional<nlohmann::json>& memory_copy() {
  static std::optional<nlohmann::json> copy;
  return copy;
}

// Only the three secrets, each a text or null, whatever the stored text holds.
nlohmann::json secrets_from(const nlohmann::json& value) {
  nlohmann::json out = nlohmann::json::object();
  for (const char* key : k_secret_keys) {
    // A value that is no object takes the end iterator, so its keys come out null. {"accessToken":
    // "a", "clientSecret": 7} becomes "a" for accessToken and null for the other two.
    auto it = value.is_object() ? value.find(key) : value.end();
    out[key] = it != value.end() && it->is_string() ? *it : nlohmann::json(nullptr);
  }
  return out;
}

struct pending {
  responder respond;
};

void stored_cb(GObject*, GAsyncResult* result, gpointer data) {
  // Takes over the object the command allocated, so it is freed on whichever path the callback
  // leaves.
  std::unique_ptr<pending> p(static_cast<pending*>(data));
  GError* error = nullptr;
  bool stored = secret_password_store_finish(result, &error);
  if (!stored) {
    log::info("[Credentials] Failed to store the Basecamp connection: %s", error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  // A failed store still answers ok, with persistent false: the command filled the memory copy
  // before it started the call.
  p->respond(ok({{"persistent", stored}}));
}

void looked_up_cb(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<pending> p(static_cast<pending*>(data));
  GError* error = nullptr;
  gchar* text = secret_password_lookup_finish(result, &error);
  // The lookup gives null text both on failure and when no item exists; the error tells the two
  // apart.
  if (error) {
    log::info("[Credentials] Failed to read the Basecamp connection: %s", error->message);
    g_error_free(error);
    auto& copy = memory_copy();
    p->respond(ok({{"secrets", copy ? *copy : nlohmann::json(nullptr)}, {"persistent", false}}));
    return;
  }
  nlohmann::json secrets = nullptr;
  if (text) {
    // Parsing without exceptions turns malformed text into a discarded value, which is no object,
    // so secrets stays null.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    secret_password_free(text);
    if (parsed.is_object()) secrets = secrets_from(parsed);
  } else if (memory_copy()) {
    // Written while the Secret Service was away: still the session's latest.
    secrets = *memory_copy();
  }
  p->respond(ok({{"secrets", secrets}, {"persistent", true}}));
}

void cleared_cb(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<pending> p(static_cast<pending*>(data));
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);
  // Judged by the error, not by the return value, which is also false when there was nothing to
  // remove.
  bool reached = error == nullptr;
  if (error) {
    log::info("[Credentials] Failed to remove the Basecamp connection: %s", error->message);
    g_error_free(error);
  }
  p->respond(ok({{"persistent", reached}}));
}

}  // namespace

void add_credential_commands(dispatcher& d) {
  d.add_async("get_basecamp_secrets", [](const invocation&, const decoded_args&, shell_api&, const responder& respond) {
    secret_password_lookup(connection_schema(), nullptr, looked_up_cb, new pending{respond}, "service", "basecamp",
                           nullptr);
  });
  d.add_async("set_basecamp_secrets", [](const invocation&, const decoded_args& args, shell_api&,
                                         const responder& respond) {
    nlohmann::json secrets = secrets_from(args.values);
    // Filled before the call starts, so a read that comes before the store has finished, or after
    // it has failed, can still find the secrets.
    memory_copy() = secrets;
    std::string text = secrets.dump();
    secret_password_store(connection_schema(), SECRET_COLLECTION_DEFAULT, k_label, text.c_str(), nullptr, stored_cb,
                          new pending{respond}, "service", "basecamp", nullptr);
  });
  d.add_async("delete_basecamp_secrets", [](const invocation&, const decoded_args&, shell_api&,
                                            const responder& respond) {
    // Dropped along with the item; otherwise the next read would find no item and answer with the
    // old copy.
    memory_copy().reset();
    secret_password_clear(connection_schema(), nullptr, cleared_cb, new pending{respond}, "service", "basecamp",
                          nullptr);
  });
}

}  // namespace vorn::shell
