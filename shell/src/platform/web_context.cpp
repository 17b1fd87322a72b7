#include "platform/web_context.h"

#include <gio/gio.h>

#include <string>
#include <utility>

#include "lib/embedded_files.h"
#include "lib/guard.h"
#include "lib/log.h"
#include "platform/shell_rules.h"

namespace vorn::shell {

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_embedded_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const embedded_file* file = path ? find_embedded_file(path) : nullptr;
  if (!file) {
    finish_not_found(request);
    return;
  }
  auto data = decompress(*file);
  if (!data) {
    log::warning("[Assets] Failed to decompress %s", path);
    finish_not_found(request);
    return;
  }
  // The stream owns the decompressed text itself, without a copy.
  auto size = data->size();
  auto* text = new std::string(std::move(*data));
  auto* bytes = g_bytes_new_with_free_func(text->data(), size, [](gpointer owned) { delete static_cast<std::string*>(owned); },
                                           text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto mime = std::string(mime_type_for_path(path));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // Text files are UTF-8; saying so keeps scripts and sheets from being read in another encoding.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string content_type = mime.starts_with("text/") ? mime + "; charset=utf-8" : mime;
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  log::debug("[Assets] Served %s (%zu bytes)", path, size);
}

download_notice& notice_for_downloads() {
  static download_notice notice;
  return notice;
}

std::string display_name(const char* filename) {
  char* name = g_filename_display_name(filename);
  std::string out = name;
  g_free(name);
  return out;
}

// The destination's file name and folder, readable, or empty before one was chosen.
std::pair<std::string, std::string> destination_of(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  char* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  if (!path) return {};
  char* base = g_path_get_basename(path);
  char* dir = g_path_get_dirname(path);
  std::pair<std::string, std::string> out{display_name(base), display_name(dir)};
  g_free(base);
  g_free(dir);
  g_free(path);
  return out;
}

void serve_embedded_file_cb(WebKitURISchemeRequest* request, gpointer) {
  if (!guarded("serve a page file", false, [&] {
        serve_embedded_file(request);
        return true;
      }))
    finish_not_found(request);
}

// Downloads (the backup export) land in the user's Downloads folder under the name the page
// suggests, numbered when that name is taken.
void choose_destination(WebKitDownload* download, const char* suggested) {
  std::string dir = download_directory();
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string name = unique_download_name(safe_download_name(suggested ? suggested : ""), [&](const std::string& n) {
    return g_file_test((dir + "/" + n).c_str(), G_FILE_TEST_EXISTS);
  });
  std::string path = dir + "/" + name;
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

gboolean decide_destination_cb(WebKitDownload* download, const char* suggested, gpointer) {
  if (!guarded("choose where a download goes", false, [&] {
        choose_destination(download, suggested);
        return true;
      }))
    webkit_download_cancel(download);
  return TRUE;
}

void download_failed_cb(WebKitDownload* download, GError* error, gpointer) {
  log::debug("[Download] Failed to save a download: %s", error->message);
  // "finished" follows a failure too; it must not say the file was written.
  g_object_set_data(G_OBJECT(download), "vorn-failed", GINT_TO_POINTER(1));
  auto [name, folder] = destination_of(download);
  if (notice_for_downloads()) notice_for_downloads()("download-failed", {{"error", error->message}, {"fileName", name}});
}

void download_finished_cb(WebKitDownload* download, gpointer) {
  if (g_object_get_data(G_OBJECT(download), "vorn-failed")) return;
  auto [name, folder] = destination_of(download);
  if (notice_for_downloads()) notice_for_downloads()("download-finished", {{"fileName", name}, {"folder", folder}});
}

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed_cb), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished_cb), nullptr);
}

WebKitWebContext* create_web_context() {
  std::string data_dir = data_directory(g_getenv("VORN_DO_DATA_DIR"), g_get_user_data_dir());
  std::string cache_dir = data_dir + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // Not the document-viewer model: it keeps no resource that no document holds, so every script
  // the preload scanner fetched early was dropped again and fetched a second time, one after the
  // other, when the parser reached it. The page's own files are all this context loads.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  std::string scheme(k_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_embedded_file_cb, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure scheme gets a stable origin with working, persistent localStorage.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(context, "download-started", G_CALLBACK(download_started_cb), nullptr);
  return context;
}

}  // namespace

std::string download_directory() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

void tell_about_downloads(download_notice notice) { notice_for_downloads() = std::move(notice); }

WebKitWebContext* web_context() {
  static WebKitWebContext* context = create_web_context();
  return context;
}

}  // namespace vorn::shell
