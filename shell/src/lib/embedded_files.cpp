/*
 * Looks up a built-in page file by path, unpacks it and names its MIME type. The three functions
 * share no changing state: find_embedded_file hands out a pointer into the generated table, which
 * the caller must not free, decompress returns a fresh copy, and mime_type_for_path works on the
 * path text alone.
 */
#include "lib/embedded_files.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace vorn {

const embedded_file* find_embedded_file(std::string_view path) {
  for (std::size_t i = 0; i < generated::k_embedded_file_count; ++i) {
    const auto& file = generated::k_embedded_files[i];
    // An entry with an empty path is skipped, so an empty request path finds nothing.
    if (!file.path.empty() && file.path == path) return &file;
  }
  return nullptr;
}

std::optional<std::string> decompress(const embedded_file& file) {
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.compressed.size(),
                                        reinterpret_cast<const uint8_t*>(file.compressed.data()), &size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  // size goes in as the buffer's capacity and comes out as the number of bytes written. A longer
  // stream does not fit and a shorter one leaves size below file.size, so both give std::nullopt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return out;
}

std::string_view mime_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".icns", "image/icns"},
      {".jpg", "image/jpeg"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".plist", "application/xml"},
  }};
  // Only the last path segment counts, so the dot in "/a.b/c" starts no extension. In
  // "/x/app.min.js" the last dot gives ".js".
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto ext = name.substr(dot);
    for (const auto& [suffix, type] : types)
      if (suffix == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace vorn
