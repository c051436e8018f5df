#pragma once
// Windows text and path rules shared by the file, watcher and credential code: the bridge speaks
// UTF-8, the system calls take UTF-16; every path handed to the system is absolute and carries
// the "\\?\" prefix, so that long paths (beyond MAX_PATH) work and no name is reinterpreted.
// Windows only; pure functions, any thread.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace dravo::win {

/// UTF-8 to UTF-16. nullopt when `text` is not valid UTF-8 (it is never repaired).
[[nodiscard]] std::optional<std::wstring> widen(std::string_view text);
/// UTF-16 to UTF-8; an unpaired surrogate (a name another program made) becomes U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view text);

/// The path as the system calls take it: separators made "\", made absolute and normalised
/// ("." and ".." resolved) against the current folder, then prefixed "\\?\" (drive paths) or
/// "\\?\UNC\" (network shares). A path that already starts with "\\?\" is kept as it is. nullopt
/// for text that is not valid UTF-8 or that holds a NUL.
[[nodiscard]] std::optional<std::wstring> system_path(std::string_view utf8_path);

/// The last name of a path ("/" and "\" both separate); "" when it ends in a separator.
[[nodiscard]] std::string_view last_name(std::string_view path);

/// Why Windows cannot hold a file or folder of this name, as a sentence naming it; nullopt when
/// the name is fine. Refused: the device names (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with or
/// without an extension), names ending in a dot or a space, and the characters < > : " | ? *
/// and controls. "." and ".." are left to the caller.
[[nodiscard]] std::optional<std::string> reserved_name_reason(std::string_view name);

/// Whether `path` is `folder` or lies below it, both absolute system paths in one spelling (as
/// GetFinalPathNameByHandleW gives them); letter case is ignored as the file system ignores it.
/// False when either is empty.
[[nodiscard]] bool is_within(std::wstring_view folder, std::wstring_view path);

/// Whether a file-system entry points elsewhere: a symbolic link, a junction or another name
/// surrogate. Every other reparse point is the file or folder itself: the cloud-file placeholders a
/// synced folder (OneDrive's) keeps for each of its notes and folders, deduplicated and tiered
/// files. `reparse_tag` is looked at only when `attributes` has FILE_ATTRIBUTE_REPARSE_POINT.
[[nodiscard]] constexpr bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

/// Whether an entry is a folder of its own, to walk into: a folder that is not a link.
[[nodiscard]] constexpr bool is_own_folder(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !is_link(attributes, reparse_tag);
}

/// The reparse tag of the entry at a system path, the entry itself and not what it points to;
/// 0 when it has none or cannot be read. Reading it never fetches a placeholder's content.
[[nodiscard]] DWORD reparse_tag_of(const std::wstring& system_path);

/// The system's description of a Win32 error code, in UTF-8 without the trailing line break.
[[nodiscard]] std::string error_text(DWORD code);

}  // namespace dravo::win
