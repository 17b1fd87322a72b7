/*
 * Checks the lookup of embedded files by path, their decompression and the choice of a MIME type.
 * A lookup gives a pointer to an entry or null, and decompress turns that entry into its contents
 * or into no value when the stream is bad.
 */
#include "lib/embedded_files.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(EmbeddedFiles, PageAndMainScriptAreServedDecompressed) {
  for (const char* path : {"/index.html", "/app.js", "/styles.css", "/quill.js", "/quill.snow.css",
                           "/lib/ical.js", "/plan/plan.js"}) {
    SCOPED_TRACE(path);
    const embedded_file* file = find_embedded_file(path);
    ASSERT_NE(file, nullptr);
    auto data = decompress(*file);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), file->size);
    // Compression may add at most 15 bytes, so a 100-byte file may take up to 115.
    EXPECT_LT(file->compressed.size(), file->size + 16);
  }
  auto page = decompress(*find_embedded_file("/index.html"));
  EXPECT_NE(page->find("<title>Vorn Do</title>"), std::string::npos);
}

TEST(EmbeddedFiles, PathsOutsideTheTableAreNotFound) {
  // Paths match literally: a missing leading slash, another case, a query or a dot segment each
  // gives null.
  for (const char* path : {"", "/", "index.html", "/INDEX.HTML", "/index.html?x=1", "/../index.html",
                           "/node_modules/quill/dist/quill.js", "/missing.js"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(find_embedded_file(path), nullptr);
  }
}

TEST(EmbeddedFiles, DamagedStreamIsReportedNotServed) {
  embedded_file broken{"/broken.js", "not brotli at all", 100};
  EXPECT_FALSE(decompress(broken).has_value());
}

TEST(EmbeddedFiles, MimeTypesByExtension) {
  EXPECT_EQ(mime_type_for_path("/index.html"), "text/html");
  EXPECT_EQ(mime_type_for_path("/styles.css"), "text/css");
  EXPECT_EQ(mime_type_for_path("/plan/plan.js"), "text/javascript");
  EXPECT_EQ(mime_type_for_path("/images/basecamp_logo_icon_147315.png"), "image/png");
  EXPECT_EQ(mime_type_for_path("/ekbridge"), "application/octet-stream");
  // The dot belongs to the directory, so it does not start an extension.
  EXPECT_EQ(mime_type_for_path("/dir.v2/file"), "application/octet-stream");
}

}  // namespace
}  // namespace vorn
