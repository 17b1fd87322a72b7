#include "platform/http_client.h"

#include <libsoup/soup.h>

#include <memory>

#include "lib/log.h"

namespace vorn::shell {

namespace {

SoupSession* session() {
  static SoupSession* s = [] {
    SoupSession* created = soup_session_new_with_options("timeout", 60u, "user-agent", "VornDo/2.2.2", nullptr);
    return created;
  }();
  return s;
}

struct pending_fetch {
  SoupMessage* message;
  std::function<void(command_result)> done;
  ~pending_fetch() { g_object_unref(message); }
};

std::string valid_utf8(const char* data, gssize size) {
  gchar* text = g_utf8_make_valid(data, size);
  std::string out = text;
  g_free(text);
  return out;
}

void fetch_done_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<pending_fetch> pending(static_cast<pending_fetch*>(data));
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!body) {
    std::string message = error->message;
    g_error_free(error);
    log::debug("[HTTP] Failed to fetch: %s", message.c_str());
    pending->done(fail("Failed to fetch: " + message));
    return;
  }
  nlohmann::json headers = nlohmann::json::object();
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(pending->message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    gchar* lower = g_ascii_strdown(name, -1);
    std::string key = lower;
    g_free(lower);
    if (headers.contains(key))
      headers[key] = headers[key].get<std::string>() + ", " + valid_utf8(value, -1);
    else
      headers[key] = valid_utf8(value, -1);
  }
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  gchar* uri = g_uri_to_string(soup_message_get_uri(pending->message));
  const char* reason = soup_message_get_reason_phrase(pending->message);
  nlohmann::json response = {
      {"status", soup_message_get_status(pending->message)},
      {"statusText", valid_utf8(reason ? reason : "", -1)},
      {"url", uri ? uri : ""},
      {"headers", headers},
      {"body", valid_utf8(bytes ? bytes : "", static_cast<gssize>(size))},
  };
  g_free(uri);
  g_bytes_unref(body);
  pending->done(ok(std::move(response)));
}

}  // namespace

void http_fetch(const nlohmann::json& request, std::function<void(command_result)> done) {
  if (!request.is_object() || !request.contains("url") || !request["url"].is_string()) {
    done(fail("The request needs a url"));
    return;
  }
  std::string url = request["url"];
  std::string method = request.value("method", std::string("GET"));
  SoupMessage* message = soup_message_new(method.c_str(), url.c_str());
  if (!message) {
    done(fail("Invalid request address"));
    return;
  }
  std::string content_type;
  if (auto h = request.find("headers"); h != request.end() && h->is_object()) {
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [key, value] : h->items()) {
      if (!value.is_string()) continue;
      if (g_ascii_strcasecmp(key.c_str(), "content-type") == 0) content_type = value.get<std::string>();
      soup_message_headers_replace(headers, key.c_str(), value.get<std::string>().c_str());
    }
  }
  if (auto b = request.find("body"); b != request.end() && b->is_string()) {
    const std::string& text = b->get_ref<const std::string&>();
    GBytes* body = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(message, content_type.empty() ? nullptr : content_type.c_str(), body);
    g_bytes_unref(body);
  }
  auto* pending = new pending_fetch{message, std::move(done)};
  soup_session_send_and_read_async(session(), message, G_PRIORITY_DEFAULT, nullptr, fetch_done_cb, pending);
}

}  // namespace vorn::shell
