#pragma once
// Fixed message templates of the command bridge. Commands answer only with these texts; each "{}"
// is replaced in order by the values given to format_message().

#include <initializer_list>
#include <string>
#include <string_view>

namespace dravo::msg {

inline constexpr std::string_view read_failed = "Failed to read file '{}': {}";
inline constexpr std::string_view create_dir_failed = "Failed to create directory: {}";
inline constexpr std::string_view write_failed = "Failed to write file '{}': {}";
inline constexpr std::string_view file_exists = "File already exists: {}";
inline constexpr std::string_view rename_failed = "Failed to rename '{}' to '{}': {}";
inline constexpr std::string_view delete_dir_failed = "Failed to delete directory '{}': {}";
inline constexpr std::string_view delete_file_failed = "Failed to delete file '{}': {}";
inline constexpr std::string_view create_folder_failed = "Failed to create folder '{}': {}";
inline constexpr std::string_view cannot_read_dir = "Cannot read directory '{}': {}";
inline constexpr std::string_view list_vault_task_failed = "list_vault task failed: {}";
inline constexpr std::string_view not_a_directory = "Not a directory: {}";
inline constexpr std::string_view list_subdirs_task_failed = "list_subdirs task failed: {}";
inline constexpr std::string_view source_not_directory = "Source is not a directory: {}";
inline constexpr std::string_view create_parent_failed = "Failed to create parent directory '{}': {}";
inline constexpr std::string_view create_named_dir_failed = "Failed to create directory '{}': {}";
inline constexpr std::string_view read_source_dir_failed = "Failed to read source directory '{}': {}";
inline constexpr std::string_view read_entry_failed = "Failed to read entry in '{}': {}";
inline constexpr std::string_view copy_failed = "Failed to copy '{}' -> '{}': {}";
/// Not one of the page's original templates: a copy into its own source would never end, and a
/// copy onto itself would empty every file it rewrote.
inline constexpr std::string_view copy_into_itself = "Cannot copy folder '{}' into itself: '{}'";
inline constexpr std::string_view copy_task_failed = "Copy task failed: {}";
inline constexpr std::string_view source_not_file = "Source is not a file: {}";
inline constexpr std::string_view cannot_determine_name = "Cannot determine file name";
inline constexpr std::string_view create_assets_failed = "Failed to create assets dir: {}";
inline constexpr std::string_view copy_image_failed = "Failed to copy image: {}";
inline constexpr std::string_view write_image_failed = "Failed to write image: {}";
inline constexpr std::string_view create_watcher_failed = "Failed to create watcher: {}";
inline constexpr std::string_view watch_path_failed = "Failed to watch path '{}': {}";
inline constexpr std::string_view poisoned_lock = "poisoned lock: another task failed inside";

/// Replaces each "{}" of `tmpl` in order by the next value; surplus placeholders stay as they are.
[[nodiscard]] inline std::string format_message(std::string_view tmpl,
                                                std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(tmpl.size() + 64);
  auto next = values.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && next != values.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(tmpl[i]);
    }
  }
  return out;
}

}  // namespace dravo::msg
