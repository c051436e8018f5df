#pragma once
// The page compiled into the executable: a table of path -> Brotli-compressed bytes.
// Portable; no GTK.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravo::page {

struct Entry {
  std::string_view path;       // begins with "/"
  std::size_t offset;          // into the compressed blob
  std::size_t compressed_size;
  std::size_t size;            // after decompression
};

struct Asset {
  std::string path;  // the table path actually served
  std::string mime;
  std::string body;
};

/// The entry for exactly `path`, if the table has one.
[[nodiscard]] const Entry* find(std::string_view path);
[[nodiscard]] std::size_t entry_count();

/// Maps a request path (query and fragment allowed) to the served asset: the entry itself, or
/// "/index.html" for the root and for every path not in the table. Never reads anything else.
[[nodiscard]] std::optional<Asset> serve(std::string_view request_path);

[[nodiscard]] std::string_view mime_type(std::string_view path);

}  // namespace dravo::page
