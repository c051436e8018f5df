// list_vault and list_subdirs on Windows: the same tree and the same order as on Linux, read with
// FindFirstFileExW over "\\?\" paths. Names come from the system in UTF-16 and leave in UTF-8
// (a name with an unpaired surrogate gets U+FFFD); entries are ordered by their UTF-8 bytes, not
// in the file system's order. Paths are joined with the separator the vault was given with.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_files.hpp"
#include "commands/fs_list.hpp"
#include "commands/fs_names.hpp"
#include "platform/win/paths.hpp"

namespace dravo::fs {
namespace {

struct WinEntry {
  std::string name;
  std::wstring wide;
  bool folder = false;  // a folder of its own; a link or junction to one is not
};

bool by_name(const WinEntry& a, const WinEntry& b) { return a.name < b.name; }

/// Reads the entries of the folder `dir` ("\\?\" form) other than "." and "..". Returns 0 or the
/// Win32 error of a failed listing.
DWORD read_folder(const std::wstring& dir, std::vector<WinEntry>& out) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND ? 0 : err;
  }
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    DWORD a = found.dwFileAttributes;
    out.push_back({win::narrow(name), std::wstring(name), win::is_own_folder(a, found.dwReserved0)});
  } while (::FindNextFileW(find, &found));
  DWORD err = ::GetLastError();
  ::FindClose(find);
  return err == ERROR_NO_MORE_FILES ? 0 : err;
}

char separator_for(const std::string& root) {
  return root.find('\\') == std::string::npos && root.find('/') != std::string::npos ? '/' : '\\';
}

std::string join(const std::string& dir, std::string_view name, char sep) {
  std::string out = dir;
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out.push_back(sep);
  out.append(name);
  return out;
}

bool is_hidden_or_packages(const std::string& name) { return name.front() == '.' || name == "node_modules"; }

/// Writes one level of the vault tree into `out` (elements only). Returns whether it wrote any.
bool build_level(const std::wstring& dir, const std::string& dir_path, std::vector<WinEntry>& entries, char sep,
                 std::string& out) {
  std::sort(entries.begin(), entries.end(), by_name);
  bool any = false;
  for (const WinEntry& e : entries) {
    if (is_hidden_or_packages(e.name)) continue;
    std::string path = join(dir_path, e.name, sep);
    if (e.folder) {
      std::wstring child = dir + L"\\" + e.wide;
      std::vector<WinEntry> children;
      if (read_folder(child, children) != 0) continue;
      bool visible = std::any_of(children.begin(), children.end(), [](const WinEntry& c) { return c.name.front() != '.'; });
      std::size_t mark = out.size();
      if (any) out.push_back(',');
      out.append("{\"name\":");
      json::append_string(out, e.name);
      out.append(",\"path\":");
      json::append_string(out, path);
      out.append(",\"is_dir\":true,\"children\":[");
      bool has_children = build_level(child, path, children, sep, out);
      if (visible && !has_children) {
        out.resize(mark);  // holds only non-Markdown files: not part of the tree
        continue;
      }
      out.append("]}");
      any = true;
    } else if (has_extension(e.name, "md")) {
      if (any) out.push_back(',');
      out.append("{\"name\":");
      json::append_string(out, e.name);
      out.append(",\"path\":");
      json::append_string(out, path);
      out.append(",\"is_dir\":false,\"children\":null}");
      any = true;
    }
  }
  return any;
}

/// The folder's "\\?\" path, or the Win32 error that says why it is not a folder. A link to a
/// folder counts as one.
std::expected<std::wstring, DWORD> folder_path(const std::string& path) {
  auto wide = win::system_path(path);
  if (!wide) return std::unexpected(static_cast<DWORD>(ERROR_INVALID_NAME));
  DWORD a = ::GetFileAttributesW(wide->c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return std::unexpected(::GetLastError());
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(static_cast<DWORD>(ERROR_DIRECTORY));
  while (wide->size() > 7 && wide->back() == L'\\') wide->pop_back();  // "\\?\C:\" keeps its own
  return *wide;
}

}  // namespace

std::expected<std::string, std::string> list_vault(const std::string& path) {
  auto root = folder_path(path);
  std::vector<WinEntry> entries;
  DWORD err = root ? read_folder(*root, entries) : root.error();
  if (err != 0) return std::unexpected(msg::format_message(msg::cannot_read_dir, {path, error_text(static_cast<int>(err))}));
  std::string out = "[";
  if (root->back() == L'\\') root->pop_back();
  build_level(*root, path, entries, separator_for(path), out);
  out.push_back(']');
  return out;
}

std::expected<std::string, std::string> list_subdirs(const std::string& path) {
  auto root = folder_path(path);
  if (!root) return std::unexpected(msg::format_message(msg::not_a_directory, {path}));
  if (root->back() == L'\\') root->pop_back();
  std::vector<WinEntry> entries;
  (void)read_folder(*root, entries);  // a listing that fails part way answers what it read
  std::erase_if(entries, [](const WinEntry& e) { return !e.folder; });
  std::sort(entries.begin(), entries.end(), by_name);
  const char sep = separator_for(path);
  std::string out = "[";
  for (const WinEntry& f : entries) {
    if (out.size() > 1) out.push_back(',');
    out.push_back('[');
    json::append_string(out, f.name);
    out.push_back(',');
    json::append_string(out, join(path, f.name, sep));
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

}  // namespace dravo::fs
