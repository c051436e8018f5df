#pragma once
// A key-value store kept as one JSON object in a file: the page's session and similar small
// state. Portable; the caller decides when to save (the GTK layer saves 500 ms after a change).
// Not thread-safe: used from the main thread only.

#include <rapidjson/document.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dravo {

class KvStore {
 public:
  explicit KvStore(std::string path);

  /// Reads the file if it exists; keys missing from it take their value from `defaults_json`
  /// (a JSON object). A missing file is not an error; an unreadable or malformed one is.
  [[nodiscard]] std::expected<void, std::string> load(std::string_view defaults_json);

  /// The value of `key` as JSON text, if present.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
  /// Sets `key` to the JSON value `value_json`; fails when it is not valid JSON.
  [[nodiscard]] std::expected<void, std::string> set(std::string_view key, std::string_view value_json);

  /// Writes the whole object atomically (creating the folder). Does nothing when unchanged.
  [[nodiscard]] std::expected<void, std::string> save();

  [[nodiscard]] bool dirty() const { return m_dirty; }
  [[nodiscard]] const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  rapidjson::Document m_doc;
  bool m_dirty = false;
};

/// The folder that holds the store files: $XDG_DATA_HOME (or ~/.local/share) / application id;
/// on Windows %APPDATA%\Dravo (the roaming application data folder).
[[nodiscard]] std::string data_folder();

/// Whether `name` is a plain file name a store may use (no folders, no ".."; on Windows also no
/// "\\", ":" or name the system reserves).
[[nodiscard]] bool valid_store_name(std::string_view name);

}  // namespace dravo
