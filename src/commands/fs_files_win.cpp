// The file commands on Windows. The bridge gives UTF-8 paths; every system call gets the UTF-16
// "\\?\" form (platform/win/paths.hpp), so long paths, drive roots and network shares work
// alike. The rules are those of the POSIX file: a write goes to a temporary file beside the
// target, is flushed and then swapped in (ReplaceFileW keeps the old file's attributes,
// security and streams, as the POSIX write keeps owner and mode); where that would change what
// the file is (several hard links, a folder we may not write) the file is rewritten in place.
// Bytes are written as given: a CRLF file stays CRLF. "Errors" in this file are Win32 codes.

#include <windows.h>

#include <algorithm>
#include <random>
#include <utility>

#include "bridge/messages.hpp"
#include "commands/fs_files.hpp"
#include "platform/win/paths.hpp"

namespace dravo::fs {
namespace {

// Our own codes beside the Win32 ones (which are all positive); error_text() describes them.
constexpr int kIsDirectory = -2;
constexpr int kWriteInPlace = -3;

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

bool is_sharing_error(DWORD err) {
  // 1175: ReplaceFileW could not remove the old file, which another program holds open.
  return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION || err == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

/// Runs `op` (a call answering TRUE/FALSE or a handle) again while another program holds the
/// file open against us, for about a second: virus scanners, indexers and sync clients open
/// files for moments. Answers 0 or the last Win32 error.
template <class Op>
DWORD retry_while_shared(Op op) {
  static constexpr int kDelaysMs[] = {10, 20, 40, 80, 150, 250, 250, 250};
  for (int attempt = 0;; ++attempt) {
    if (op()) return 0;
    DWORD err = ::GetLastError();
    if (!is_sharing_error(err) || attempt == static_cast<int>(std::size(kDelaysMs))) return err;
    ::Sleep(static_cast<DWORD>(kDelaysMs[attempt]));
  }
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : m_h(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : m_h(std::exchange(o.m_h, INVALID_HANDLE_VALUE)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&& o) noexcept {
    reset();
    m_h = std::exchange(o.m_h, INVALID_HANDLE_VALUE);
    return *this;
  }
  [[nodiscard]] HANDLE get() const { return m_h; }
  explicit operator bool() const { return m_h != INVALID_HANDLE_VALUE; }
  void reset() {
    if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
    m_h = INVALID_HANDLE_VALUE;
  }
  /// Closes now; 0 or the Win32 error of a failed close.
  DWORD close() {
    HANDLE h = std::exchange(m_h, INVALID_HANDLE_VALUE);
    return h != INVALID_HANDLE_VALUE && !::CloseHandle(h) ? ::GetLastError() : 0;
  }

 private:
  HANDLE m_h = INVALID_HANDLE_VALUE;
};

/// Opens with retries while the file is shared away; the error stays in GetLastError.
Handle open_file(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  Handle h;
  DWORD err = retry_while_shared([&] {
    h = Handle(::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(h);
  });
  ::SetLastError(err);
  return h;
}

std::optional<DWORD> attributes_of(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return a;
}

bool is_missing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

DWORD write_all(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) return ::GetLastError();
    data.remove_prefix(written);
  }
  return 0;
}

std::expected<std::string, int> read_all(const std::string& path) {
  auto w = win::system_path(path);
  if (!w) return std::unexpected(static_cast<int>(ERROR_INVALID_NAME));
  auto attrs = attributes_of(*w);
  if (!attrs) return std::unexpected(static_cast<int>(::GetLastError()));
  if (*attrs & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(kIsDirectory);
  Handle h = open_file(*w, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  if (!h) return std::unexpected(static_cast<int>(::GetLastError()));
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return std::unexpected(not_regular_file);
  std::string out;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) out.reserve(static_cast<std::size_t>(size.QuadPart));
  char buf[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) return std::unexpected(static_cast<int>(::GetLastError()));
    if (got == 0) break;
    out.append(buf, got);
  }
  return out;
}

std::wstring temp_name_for(const std::wstring& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr wchar_t kAlphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  auto sep = target.find_last_of(L'\\');
  std::wstring suffix;
  for (int i = 0; i < 8; ++i) suffix.push_back(kAlphabet[rng() % (std::size(kAlphabet) - 1)]);
  return target.substr(0, sep + 1) + L"." + target.substr(sep + 1) + L"." + suffix + L".tmp";
}

DWORD move_into_place(const std::wstring& temp, const std::wstring& target) {
  return retry_while_shared([&] {
    return ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  });
}

int write_via_rename(const std::wstring& target, std::string_view content, bool exists) {
  std::wstring temp;
  Handle h;
  for (int attempt = 0; attempt < 16 && !h; ++attempt) {
    temp = temp_name_for(target);
    h = Handle(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD err = h ? 0 : ::GetLastError();
    if (!h && err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      // The folder refuses new files; a file that exists may still be writable itself.
      return exists && err == ERROR_ACCESS_DENIED ? kWriteInPlace : static_cast<int>(err);
    }
  }
  if (!h) return ERROR_FILE_EXISTS;
  auto fail = [&](DWORD err) {
    h.reset();
    ::DeleteFileW(temp.c_str());
    return static_cast<int>(err);
  };
  if (DWORD err = write_all(h.get(), content)) return fail(err);
  if (!::FlushFileBuffers(h.get())) return fail(::GetLastError());
  if (DWORD err = h.close()) return fail(err);
  if (!exists) {
    DWORD err = move_into_place(temp, target);
    return err == 0 ? 0 : fail(err);
  }
  DWORD err = retry_while_shared([&] {
    return ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) != FALSE;
  });
  if (err == 0) return 0;
  if (is_sharing_error(err)) return fail(err);  // the old file is untouched; nothing half-written
  // ReplaceFileW is not offered by every file system (some network shares), and after
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT the old file may be gone already (Wine answers it too for a
  // file held open, with the old file in place). The temporary file is renamed into place; if
  // that fails too it is kept while it holds the only copy of the text.
  DWORD moved = move_into_place(temp, target);
  if (moved == 0) return 0;
  if (!attributes_of(target)) return static_cast<int>(moved);
  return fail(moved);
}

// Overwrites from the start and cuts the rest off afterwards, so that a write failing part way
// leaves the new text's beginning followed by the old text's end, never an empty file.
int write_in_place(const std::wstring& target, std::string_view content) {
  Handle h = open_file(target, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  if (!h) return static_cast<int>(::GetLastError());
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return not_regular_file;
  if (DWORD err = write_all(h.get(), content)) return static_cast<int>(err);
  if (!::SetEndOfFile(h.get()) || !::FlushFileBuffers(h.get())) return static_cast<int>(::GetLastError());
  return static_cast<int>(h.close());
}

int link_count(const std::wstring& path, DWORD& links) {
  Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return static_cast<int>(::GetLastError());
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return not_regular_file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return static_cast<int>(::GetLastError());
  links = info.nNumberOfLinks;
  return 0;
}

// A path whose last component is empty, "." or "..": it can only name a folder.
bool names_only_a_folder(const std::string& path) {
  std::string_view last = win::last_name(path);
  return (last.size() != path.size() && last.empty()) || last == "." || last == "..";
}

/// The reason the file or folder at `path` cannot be made, when its name, or the name of a
/// folder that would be made for it, is one Windows refuses. Names that exist already pass.
std::optional<std::string> refused_new_name(const std::string& path) {
  std::string rest = path;
  for (bool last = true;; last = false) {
    std::string_view name = win::last_name(rest);
    if (name.empty() || name.size() == rest.size()) return std::nullopt;
    if (!last) {
      auto w = win::system_path(rest);
      if (w && attributes_of(*w)) return std::nullopt;
    }
    if (auto why = win::reserved_name_reason(name)) return why;
    rest.resize(rest.size() - name.size() - 1);
    if (rest.empty() || rest.back() == ':' || rest.ends_with("\\") || rest.ends_with("/")) return std::nullopt;
  }
}

std::size_t root_length(const std::wstring& w) {
  if (w.starts_with(L"\\\\?\\UNC\\")) {
    std::size_t server_end = w.find(L'\\', 8);
    if (server_end == std::wstring::npos) return w.size();
    std::size_t share_end = w.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? w.size() : share_end + 1;
  }
  return std::min<std::size_t>(w.size(), 7);  // "\\?\C:\"
}

Status write_through(const std::string& path, std::string_view content) {
  if (names_only_a_folder(path)) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(kIsDirectory)}));
  }
  if (auto why = refused_new_name(path)) return std::unexpected(msg::format_message(msg::write_failed, {path, *why}));
  std::string parent = containing_folder(path);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_dir_failed, {error_text(err)}));
    }
  }
  if (int err = replace_atomically(resolve_links(path), content)) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(err)}));
  }
  return {};
}

DWORD remove_tree(const std::wstring& dir) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) return err;
  } else {
    DWORD err = 0;
    do {
      std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = dir + L"\\" + std::wstring(name);
      DWORD a = found.dwFileAttributes;
      if (win::is_own_folder(a, found.dwReserved0)) {
        err = remove_tree(child);
      } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        // A link or junction to a folder goes; what it points to stays.
        err = ::RemoveDirectoryW(child.c_str()) ? 0 : ::GetLastError();
      } else {
        if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(child.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
        err = retry_while_shared([&] { return ::DeleteFileW(child.c_str()) != FALSE; });
      }
    } while (err == 0 && ::FindNextFileW(find, &found));
    ::FindClose(find);
    if (err) return err;
  }
  return retry_while_shared([&] { return ::RemoveDirectoryW(dir.c_str()) != FALSE; });
}

/// Whether the name on disk of `path` is spelled exactly as its last component.
bool stored_name_is(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return path.substr(path.find_last_of(L'\\') + 1) == found.cFileName;
}

DWORD move(const std::wstring& from, const std::wstring& to) {
  return retry_while_shared([&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE; });
}

/// A rename that changes only the letter case of a name: the system sees the new name as the
/// old file, so where the direct rename leaves the old spelling the file goes through a
/// temporary name, and back to its old name if the second step fails.
DWORD rename_case(const std::wstring& from, const std::wstring& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), 0) && stored_name_is(to)) return 0;
  std::wstring step = temp_name_for(from);
  if (DWORD err = move(from, step)) return err;
  if (DWORD err = move(step, to)) {
    (void)move(step, from);
    return err;
  }
  return 0;
}

}  // namespace

std::string error_text(int err) {
  if (err == not_regular_file) return "Not a regular file";
  if (err == kIsDirectory) return "Is a directory";
  if (err == kWriteInPlace) return "The file cannot be replaced";
  if (is_sharing_error(static_cast<DWORD>(err))) {
    return "The file is open in another program that does not let it be changed; close it there and try again";
  }
  return win::error_text(static_cast<DWORD>(err));
}

int make_dirs(const std::string& dir) {
  auto w = win::system_path(dir);
  if (!w) return ERROR_INVALID_NAME;
  while (w->size() > root_length(*w) && w->back() == L'\\') w->pop_back();
  if (auto a = attributes_of(*w)) return (*a & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
  for (std::size_t pos = root_length(*w); pos <= w->size(); ++pos) {
    if (pos != w->size() && (*w)[pos] != L'\\') continue;
    std::wstring part = w->substr(0, pos);
    if (!::CreateDirectoryW(part.c_str(), nullptr)) {
      DWORD err = ::GetLastError();
      if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) return static_cast<int>(err);
      // An existing folder (or a share root we may not create) is fine; a file is not.
      auto a = attributes_of(part);
      if (!a) return static_cast<int>(err);
      if (!(*a & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    }
  }
  return 0;
}

std::string containing_folder(const std::string& path) {
  auto sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return {};
  if (sep == 0) return path.substr(0, 1);
  std::string parent = path.substr(0, sep);
  // "C:\note.md" lies in "C:\", not in "C:" (the current folder of drive C).
  if (parent.back() == ':') return path.substr(0, sep + 1);
  return parent;
}

int sync_folder(const std::string&) {
  // Windows has no flush for a folder's entries; MOVEFILE_WRITE_THROUGH does that work.
  return 0;
}

std::string resolve_links(const std::string& path) {
  auto w = win::system_path(path);
  if (!w) return path;
  auto a = attributes_of(*w);
  if (!a || !win::is_link(*a, win::reparse_tag_of(*w))) return path;
  Handle h(::CreateFileW(w->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return path;  // dangling: the write reports it
  DWORD need = ::GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (need == 0) return path;
  std::wstring final_path(need, L'\0');
  DWORD got = ::GetFinalPathNameByHandleW(h.get(), final_path.data(), need, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (got == 0 || got >= need) return path;
  final_path.resize(got);
  return win::narrow(final_path);
}

int replace_atomically(const std::string& target, std::string_view content) {
  auto w = win::system_path(target);
  if (!w) return ERROR_INVALID_NAME;
  auto attrs = attributes_of(*w);
  if (!attrs) {
    DWORD err = ::GetLastError();
    return is_missing(err) ? write_via_rename(*w, content, false) : static_cast<int>(err);
  }
  if (*attrs & FILE_ATTRIBUTE_DIRECTORY) return kIsDirectory;
  // Still a link after following it: dangling or a loop. Replacing it would destroy it.
  if (win::is_link(*attrs, win::reparse_tag_of(*w))) return ERROR_CANT_RESOLVE_FILENAME;
  // Replacing would succeed on a read-only file; keep the protection it asked for.
  if (*attrs & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  DWORD links = 1;
  if (int err = link_count(*w, links)) return err;
  if (links > 1) return write_in_place(*w, content);
  int err = write_via_rename(*w, content, true);
  return err == kWriteInPlace ? write_in_place(*w, content) : err;
}

std::expected<std::string, std::string> read_file(const std::string& path) {
  auto data = read_all(path);
  if (!data) return std::unexpected(msg::format_message(msg::read_failed, {path, error_text(data.error())}));
  if (!json::is_valid_utf8(*data)) return std::unexpected(msg::format_message(msg::read_failed, {path, kInvalidUtf8}));
  return std::move(*data);
}

std::expected<json::Bytes, std::string> read_file_bytes(const std::string& path) {
  auto data = read_all(path);
  if (!data) return std::unexpected(msg::format_message(msg::read_failed, {path, error_text(data.error())}));
  return json::Bytes(data->begin(), data->end());
}

Status write_file(const std::string& path, std::string_view content) { return write_through(path, content); }

Status create_file(const std::string& path) {
  auto w = win::system_path(path);
  if (w && attributes_of(*w)) return std::unexpected(msg::format_message(msg::file_exists, {path}));
  if (names_only_a_folder(path)) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(kIsDirectory)}));
  }
  if (auto why = refused_new_name(path)) return std::unexpected(msg::format_message(msg::write_failed, {path, *why}));
  if (!w) return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(ERROR_INVALID_NAME)}));
  std::string parent = containing_folder(path);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_dir_failed, {error_text(err)}));
    }
  }
  Handle h(::CreateFileW(w->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS) return std::unexpected(msg::format_message(msg::file_exists, {path}));
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(static_cast<int>(err))}));
  }
  if (DWORD err = h.close()) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(static_cast<int>(err))}));
  }
  return {};
}

Status rename_file(const std::string& old_path, const std::string& new_path) {
  auto failed = [&](std::string_view why) {
    return std::unexpected(msg::format_message(msg::rename_failed, {old_path, new_path, why}));
  };
  if (auto why = win::reserved_name_reason(win::last_name(new_path))) return failed(*why);
  auto from = win::system_path(old_path);
  auto to = win::system_path(new_path);
  if (!from || !to) return failed(error_text(ERROR_INVALID_NAME));
  bool case_only = *from != *to && ::CompareStringOrdinal(from->c_str(), static_cast<int>(from->size()), to->c_str(),
                                                          static_cast<int>(to->size()), TRUE) == CSTR_EQUAL;
  DWORD err = case_only ? rename_case(*from, *to) : move(*from, *to);
  if (err) return failed(error_text(static_cast<int>(err)));
  return {};
}

Status delete_file(const std::string& path) {
  auto w = win::system_path(path);
  if (!w) return std::unexpected(msg::format_message(msg::delete_file_failed, {path, error_text(ERROR_INVALID_NAME)}));
  auto attrs = attributes_of(*w);
  if (attrs && (*attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    DWORD err = win::is_link(*attrs, win::reparse_tag_of(*w)) ? (::RemoveDirectoryW(w->c_str()) ? 0 : ::GetLastError())
                                                              : remove_tree(*w);
    if (err) return std::unexpected(msg::format_message(msg::delete_dir_failed, {path, error_text(static_cast<int>(err))}));
    return {};
  }
  // As unlink() on POSIX, the file's own read-only flag does not keep it from being deleted.
  if (attrs && (*attrs & FILE_ATTRIBUTE_READONLY)) ::SetFileAttributesW(w->c_str(), *attrs & ~FILE_ATTRIBUTE_READONLY);
  DWORD err = retry_while_shared([&] { return ::DeleteFileW(w->c_str()) != FALSE; });
  if (err) {
    if (attrs && (*attrs & FILE_ATTRIBUTE_READONLY)) ::SetFileAttributesW(w->c_str(), *attrs);
    return std::unexpected(msg::format_message(msg::delete_file_failed, {path, error_text(static_cast<int>(err))}));
  }
  return {};
}

Status create_folder(const std::string& path) {
  if (auto why = refused_new_name(path)) {
    return std::unexpected(msg::format_message(msg::create_folder_failed, {path, *why}));
  }
  if (int err = make_dirs(path)) {
    return std::unexpected(msg::format_message(msg::create_folder_failed, {path, error_text(err)}));
  }
  return {};
}

}  // namespace dravo::fs
