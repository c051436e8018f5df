#pragma once
// The page's request text {"cmd"|"name": NAME, "args": {...}} split into its name and the raw
// argument text, without decoding the arguments (they may hold megabytes of bytes).

#include <expected>
#include <string>
#include <string_view>

namespace dravo::json {

struct Request {
  std::string name;
  std::string_view args;  // a view into the request text
};

/// `name_key` is "cmd" for commands and "name" for facilities.
[[nodiscard]] std::expected<Request, std::string> split_request(std::string_view text, std::string_view name_key);

/// {"ok":true,"value":VALUE} or {"ok":false,"error":"message"}.
[[nodiscard]] std::string ok_envelope(std::string_view value_json);
[[nodiscard]] std::string error_envelope(std::string_view message);

}  // namespace dravo::json
