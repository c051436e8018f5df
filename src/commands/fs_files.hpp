#pragma once
// Whole-file commands: read, write, create, rename, delete, create folder. Each acts on the
// absolute path it is given and answers a value or one message from the fixed templates.
// Portable POSIX code; runs on whichever thread calls it and holds no state between calls.

#include <expected>
#include <string>
#include <string_view>

#include "bridge/json.hpp"

namespace dravo::fs {

using Status = std::expected<void, std::string>;

[[nodiscard]] std::expected<std::string, std::string> read_file(const std::string& path);
[[nodiscard]] std::expected<json::Bytes, std::string> read_file_bytes(const std::string& path);

/// Creates missing parent folders, then replaces the file atomically: the content goes to a
/// temporary file in the same folder, is flushed to disk and renamed over the target, so the file
/// always holds either its old or its new content. A symlinked path writes through to its target;
/// the old file's permissions are kept.
[[nodiscard]] Status write_file(const std::string& path, std::string_view content);

/// Refuses when anything exists at the path; otherwise creates an empty file exclusively, so a
/// file that appears in between is never overwritten.
[[nodiscard]] Status create_file(const std::string& path);
[[nodiscard]] Status rename_file(const std::string& old_path, const std::string& new_path);
[[nodiscard]] Status delete_file(const std::string& path);
[[nodiscard]] Status create_folder(const std::string& path);

/// The system's description of an errno value.
[[nodiscard]] std::string error_text(int err);

/// Writes all of `data` to `fd`, retrying short writes. Returns 0 or an errno.
[[nodiscard]] int write_all(int fd, std::string_view data);

/// Creates `dir` and its missing ancestors; existing folders are fine. Returns 0 or an errno.
[[nodiscard]] int make_dirs(const std::string& dir);

/// Writes `content` to a new temporary file beside `target`, syncs it and renames it over
/// `target`. Returns 0 or an errno. `target` must not be a symlink (resolve it first).
[[nodiscard]] int replace_atomically(const std::string& target, std::string_view content);

/// Follows a chain of symbolic links to the path finally written to (which may not exist).
[[nodiscard]] std::string resolve_links(const std::string& path);

}  // namespace dravo::fs
