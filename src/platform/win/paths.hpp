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

/// The system's description of a Win32 error code, in UTF-8 without the trailing line break.
[[nodiscard]] std::string error_text(DWORD code);

}  // namespace dravo::win
