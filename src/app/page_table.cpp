#include "app/page_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

// Generated at build time from the page build output.
extern "C" const unsigned char dravo_page_blob[];
namespace dravo::page::generated {
extern const Entry entries[];
extern const std::size_t entry_count;
}  // namespace dravo::page::generated

namespace dravo::page {

const Entry* find(std::string_view path) {
  const Entry* begin = generated::entries;
  const Entry* end = begin + generated::entry_count;
  // The generator writes the entries sorted by path.
  const Entry* it = std::lower_bound(begin, end, path, [](const Entry& e, std::string_view p) { return e.path < p; });
  if (it != end && it->path == path) return it;
  return nullptr;
}

std::size_t entry_count() { return generated::entry_count; }

std::string_view mime_type(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json" || ext == "map") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "webp") return "image/webp";
  if (ext == "bmp") return "image/bmp";
  if (ext == "avif") return "image/avif";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "wav") return "audio/wav";
  if (ext == "wasm") return "application/wasm";
  if (ext == "txt" || ext == "md") return "text/plain";
  return "application/octet-stream";
}

std::optional<Asset> serve(std::string_view request_path) {
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  const Entry* entry = (path.empty() || path == "/") ? nullptr : find(path);
  if (!entry) entry = find("/index.html");
  if (!entry) return std::nullopt;
  Asset asset{std::string(entry->path), std::string(mime_type(entry->path)), std::string(entry->size, '\0')};
  size_t decoded = entry->size;
  auto* out = reinterpret_cast<uint8_t*>(asset.body.data());
  if (BrotliDecoderDecompress(entry->compressed_size, dravo_page_blob + entry->offset, &decoded, out) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry->size) {
    return std::nullopt;
  }
  return asset;
}

}  // namespace dravo::page
