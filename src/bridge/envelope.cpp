#include "bridge/envelope.hpp"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "bridge/json.hpp"

namespace dravo::json {
namespace {

// Records the name and the byte range of the "args" value while reading the request.
class Locator : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Locator> {
 public:
  Locator(rapidjson::MemoryStream& stream, std::string_view name_key) : m_stream(stream), m_name_key(name_key) {}

  std::string name;
  bool has_name = false;
  std::size_t args_begin = 0, args_end = 0;
  bool has_args = false;

  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (m_depth == 1) m_key.assign(s, n);
    return true;
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (m_depth == 1 && m_key == m_name_key) {
      name.assign(s, n);
      has_name = true;
    }
    return value_at_top();
  }
  bool StartObject() { return open(); }
  bool StartArray() { return open(); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }
  bool Default() { return value_at_top(); }

 private:
  rapidjson::MemoryStream& m_stream;
  std::string_view m_name_key;
  std::string m_key;
  int m_depth = 0;

  bool value_at_top() { return m_depth > 0; }
  // The iterative reader calls the handler before it takes the bracket from the stream.
  bool open() {
    if (m_depth == 1 && m_key == "args") args_begin = m_stream.Tell();
    ++m_depth;
    return true;
  }
  bool close() {
    --m_depth;
    if (m_depth == 1 && m_key == "args") {
      args_end = m_stream.Tell() + 1;
      has_args = true;
    }
    return true;
  }
};

}  // namespace

std::expected<Request, std::string> split_request(std::string_view text, std::string_view name_key) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  Locator locator(stream, name_key);
  rapidjson::Reader reader;
  // Iterative: deep nesting must not exhaust the stack (see json.cpp).
  if (!reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(stream, locator)) {
    return std::unexpected(std::string("malformed request"));
  }
  if (!locator.has_name) return std::unexpected("the request has no \"" + std::string(name_key) + "\" string");
  Request request{std::move(locator.name), {}};
  // A missing or non-structured "args" is handed on as-is so the decoder reports its type.
  request.args = locator.has_args ? text.substr(locator.args_begin, locator.args_end - locator.args_begin)
                                  : std::string_view("null");
  return request;
}

std::string ok_envelope(std::string_view value_json) {
  std::string out;
  out.reserve(value_json.size() + 24);
  out += "{\"ok\":true,\"value\":";
  out += value_json;
  out += '}';
  return out;
}

std::string error_envelope(std::string_view message) {
  std::string out = "{\"ok\":false,\"error\":";
  append_string(out, message);
  out += '}';
  return out;
}

}  // namespace dravo::json
