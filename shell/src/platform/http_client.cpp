/*
 * Sends HTTP requests through libsoup without blocking and answers each through a callback, which
 * needs a running GLib main loop. http_fetch hands a heap-allocated pending_fetch to sent_cb,
 * which obtains the stream; read_more and chunk_read_cb then alternate until the body ends.
 * Transport errors and oversized bodies are answered with fail, but a reply with a status such as
 * 404 still counts as ok. An address that does not parse is answered before http_fetch returns.
 */
#include "platform/http_client.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "lib/guard.h"
#include "lib/log.h"

namespace vorn::shell {

namespace {

constexpr gsize k_read_chunk = 64 * 1024;

// Created on first use and shared by later requests. The 60 seconds limit each wait on the socket,
// not the whole transfer, so a slow but steady reply can take longer.
SoupSession* session() {
  static SoupSession* s = soup_session_new_with_options("timeout", 60u, "user-agent", "VornDo/2.2.2", nullptr);
  return s;
}

// One request on its way: the message, the body read so far and where the answer goes. It
// answers exactly once; the callbacks own it in turn through the unique_ptr they rebuild.
struct pending_fetch {
  SoupMessage* message;
  std::function<void(command_result)> done;
  std::size_t limit;
  GInputStream* stream = nullptr;
  std::string body;
  ~pending_fetch() {
    if (stream) g_object_unref(stream);
    g_object_unref(message);
  }
};

// Serializing invalid UTF-8 makes nlohmann::json throw, so bad bytes become U+FFFD: a lone 0xFF
// turns into EF BF BD. Binary bodies are therefore not preserved.
std::string valid_utf8(const char* data, gssize size) {
  gchar* text = g_utf8_make_valid(data, size);
  std::string out = text;
  g_free(text);
  return out;
}

void fail_with(pending_fetch& pending, GError* error) {
  std::string message = error->message;
  g_error_free(error);
  log::debug("[HTTP] Failed to fetch: %s", message.c_str());
  pending.done(fail("Failed to fetch: " + message));
}

nlohmann::json response_of(pending_fetch& pending) {
  nlohmann::json headers = nlohmann::json::object();
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(pending.message));
  const char* name = nullptr;
  const char* value = nullptr;
  // Lowercasing makes repeated headers meet under one key: X-A with 1 and then x-a with 2 end up
  // as x-a with "1, 2".
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    gchar* lower = g_ascii_strdown(name, -1);
    std::string key = lower;
    g_free(lower);
    auto it = headers.find(key);
    if (it != headers.end() && it->is_string())
      *it = it->get<std::string>() + ", " + valid_utf8(value, -1);
    else
      headers[key] = valid_utf8(value, -1);
  }
  gchar* uri = g_uri_to_string(soup_message_get_uri(pending.message));
  const char* reason = soup_message_get_reason_phrase(pending.message);
  nlohmann::json response = {
      {"status", soup_message_get_status(pending.message)},
      {"statusText", valid_utf8(reason ? reason : "", -1)},
      {"url", uri ? uri : ""},
      {"headers", headers},
      {"body", valid_utf8(pending.body.data(), static_cast<gssize>(pending.body.size()))},
  };
  g_free(uri);
  return response;
}

void read_more(std::unique_ptr<pending_fetch> pending);

void chunk_read_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<pending_fetch> pending(static_cast<pending_fetch*>(data));
  bool handled = guarded("read an HTTP response", false, [&] {
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
      fail_with(*pending, error);
      return true;
    }
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // An empty chunk marks the end of the stream, while a failed read gave null above. A body of
    // exactly the limit passes: with a limit of 10 and 8 bytes held, 2 more are kept and 3 are
    // refused.
    if (size == 0) {
      g_bytes_unref(chunk);
      pending->done(ok(response_of(*pending)));
    } else if (pending->body.size() + size > pending->limit) {
      g_bytes_unref(chunk);
      pending->done(fail(body_too_large(pending->limit)));
    } else {
      pending->body.append(bytes, size);
      g_bytes_unref(chunk);
      read_more(std::move(pending));
    }
    return true;
  });
  // The lambda returns true on every path, so false comes from guarded itself. Once read_more has
  // taken pending it is null here, and the next callback owes the answer.
  if (!handled && pending) pending->done(fail("Failed to read the response"));
}

void read_more(std::unique_ptr<pending_fetch> pending) {
  // Fetched before release() empties the pointer, since C++ does not fix the order in which a
  // call's arguments are evaluated.
  GInputStream* stream = pending->stream;
  g_input_stream_read_bytes_async(stream, k_read_chunk, G_PRIORITY_DEFAULT, nullptr, chunk_read_cb, pending.release());
}

void sent_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<pending_fetch> pending(static_cast<pending_fetch*>(data));
  bool handled = guarded("send an HTTP request", false, [&] {
    GError* error = nullptr;
    pending->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!pending->stream) {
      fail_with(*pending, error);
      return true;
    }
    // A declared length past the limit is refused before any of the body is read.
    goffset declared = soup_message_headers_get_content_length(soup_message_get_response_headers(pending->message));
    // An undeclared length reads as 0 and is left to the running count in chunk_read_cb. Testing
    // the sign first keeps a negative value from turning huge in the cast.
    if (declared > 0 && static_cast<std::size_t>(declared) > pending->limit)
      pending->done(fail(body_too_large(pending->limit)));
    else
      read_more(std::move(pending));
    return true;
  });
  if (!handled && pending) pending->done(fail("Failed to fetch"));
}

}  // namespace

void http_fetch(const http_request& request, std::function<void(command_result)> done, std::size_t body_limit) {
  SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
  if (!message) {
    done(fail("Invalid request address"));
    return;
  }
  std::string content_type;
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) content_type = value;
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.body) {
    // g_bytes_new copies the data, so the request need not outlive this call.
    GBytes* body = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(message, content_type.empty() ? nullptr : content_type.c_str(), body);
    g_bytes_unref(body);
  }
  auto* pending = new pending_fetch{message, std::move(done), body_limit};
  soup_session_send_async(session(), message, G_PRIORITY_DEFAULT, nullptr, sent_cb, pending);
}

}  // namespace vorn::shell
