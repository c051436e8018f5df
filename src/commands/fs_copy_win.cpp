// copy_directory on Windows: the tree under a folder copied into another (a vault moved into a
// cloud folder), with the rules of the POSIX copy. Folders are told apart by identity (volume
// serial and file index), so a destination inside the source is refused under any spelling;
// each file is read whole before its target is opened, and a target that is the source file
// itself is left alone rather than emptied. Links and junctions to folders are not entered.

#include <windows.h>

#include <optional>
#include <vector>

#include "bridge/messages.hpp"
#include "commands/fs_files.hpp"
#include "commands/fs_list.hpp"
#include "platform/win/paths.hpp"

namespace dravo::fs {
namespace {

using Result = std::expected<void, std::string>;

struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> id_of(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

/// True when `dest` is the source folder or lies below it, judged on every existing folder of
/// `dest`'s path.
bool lands_inside(const FileId& src, const std::string& dest) {
  for (std::string at = dest; !at.empty();) {
    auto wide = win::system_path(at);
    if (wide) {
      if (auto id = id_of(*wide); id && *id == src) return true;
    }
    std::string parent = parent_folder(at);
    if (parent == at) break;
    at = parent;
  }
  return false;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  char sep = dir.find('\\') == std::string::npos && dir.find('/') != std::string::npos ? '/' : '\\';
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out.push_back(sep);
  out.append(name);
  return out;
}

class TreeCopy {
 public:
  Result copy_level(const std::string& src, const std::string& dest) {
    if (int err = make_dirs(dest)) {
      return std::unexpected(msg::format_message(msg::create_named_dir_failed, {dest, error_text(err)}));
    }
    auto wsrc = win::system_path(src);
    WIN32_FIND_DATAW found{};
    HANDLE find = wsrc ? ::FindFirstFileExW((*wsrc + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                            nullptr, FIND_FIRST_EX_LARGE_FETCH)
                       : INVALID_HANDLE_VALUE;
    if (find == INVALID_HANDLE_VALUE) {
      DWORD err = wsrc ? ::GetLastError() : ERROR_INVALID_NAME;
      if (err == ERROR_FILE_NOT_FOUND) return {};
      return std::unexpected(msg::format_message(msg::read_source_dir_failed, {src, error_text(static_cast<int>(err))}));
    }
    Result done;
    do {
      std::wstring_view wname = found.cFileName;
      if (wname == L"." || wname == L"..") continue;
      std::string name = win::narrow(wname);
      std::string from = join(src, name), to = join(dest, name);
      DWORD a = found.dwFileAttributes;
      done = win::is_own_folder(a, found.dwReserved0) ? copy_level(from, to) : copy_file(from, to);
    } while (done && ::FindNextFileW(find, &found));
    DWORD err = done ? ::GetLastError() : ERROR_NO_MORE_FILES;
    ::FindClose(find);
    if (done && err != ERROR_NO_MORE_FILES) {
      return std::unexpected(msg::format_message(msg::read_entry_failed, {src, error_text(static_cast<int>(err))}));
    }
    return done;
  }

 private:
  Result copy_file(const std::string& from, const std::string& to) {
    auto fail = [&](DWORD err) {
      return std::unexpected(msg::format_message(msg::copy_failed, {from, to, error_text(static_cast<int>(err))}));
    };
    auto wfrom = win::system_path(from), wto = win::system_path(to);
    if (!wfrom || !wto) return fail(ERROR_INVALID_NAME);
    auto content = read_file_bytes(from);
    if (!content) {
      // A link to a folder, or a file that cannot be read: the message of the read says why.
      std::string why = content.error().substr(content.error().find("': ") + 3);
      return std::unexpected(msg::format_message(msg::copy_failed, {from, to, why}));
    }
    auto source = id_of(*wfrom);
    if (source && id_of(*wto) == source) return {};  // the target is the source file itself
    HANDLE out = ::CreateFileW(wto->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    const char* p = reinterpret_cast<const char*>(content->data());
    std::size_t left = content->size();
    DWORD err = 0;
    while (left > 0 && err == 0) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), written = 0;
      if (!::WriteFile(out, p, chunk, &written, nullptr)) err = ::GetLastError();
      p += written;
      left -= written;
    }
    if (!::CloseHandle(out) && err == 0) err = ::GetLastError();
    if (err != 0) return fail(err);
    return {};
  }
};

}  // namespace

std::string parent_folder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\') && p[p.size() - 2] != ':') p.pop_back();
  return containing_folder(p);
}

std::expected<void, std::string> copy_directory(const std::string& src, const std::string& dest) {
  auto wsrc = win::system_path(src);
  DWORD attrs = wsrc ? ::GetFileAttributesW(wsrc->c_str()) : INVALID_FILE_ATTRIBUTES;
  auto src_id = wsrc ? id_of(*wsrc) : std::nullopt;
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY) || !src_id) {
    return std::unexpected(msg::format_message(msg::source_not_directory, {src}));
  }
  if (lands_inside(*src_id, dest)) return std::unexpected(msg::format_message(msg::copy_into_itself, {src, dest}));
  std::string parent = parent_folder(dest);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_parent_failed, {parent, error_text(err)}));
    }
  }
  return TreeCopy().copy_level(src, dest);
}

}  // namespace dravo::fs
