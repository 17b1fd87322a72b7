#pragma once
// The page's files, compiled into the program at build time (brotli-compressed), and the
// application's configuration text they were generated with.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct embedded_file {
  std::string_view path;        // key in the table: the path from the page root with a leading "/"
  std::string_view compressed;  // brotli stream
  std::size_t size;             // size once decompressed
};

namespace generated {
extern const std::string_view k_context_json;
extern const embedded_file k_embedded_files[];
extern const std::size_t k_embedded_file_count;
}  // namespace generated

// Finds a file by the path part of a request (no query or fragment); nullptr when the table
// has no such path.
const embedded_file* find_embedded_file(std::string_view path);

// Decompresses a file of the table; std::nullopt when the stored stream is damaged.
std::optional<std::string> decompress(const embedded_file& file);

// The MIME type the page expects for a path, by its extension.
std::string_view mime_type_for_path(std::string_view path);

}  // namespace vorn
