// search_vault and find_bib_files on Windows: the same matching as on Linux (StoredSearch, with
// the shared letter-case table), over a FindFirstFileExW walk of "\\?\" paths. Names come from
// the system in UTF-16 and leave in UTF-8; paths are joined with the separator the vault was
// given with. Entries come in the file system's order, as on Linux.
//
// Links: a symbolic link or junction (a name-surrogate reparse point) is followed only when what
// it leads to lies inside the vault, so a search never reads files elsewhere on the disk or on a
// share. Other reparse points (cloud-file placeholders, deduplicated files) are the files
// themselves and are read as such. A folder that is also one of its own ancestors, by file
// identity, is not entered again, whatever led there.

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_names.hpp"
#include "commands/fs_search.hpp"
#include "commands/fs_search_json.hpp"
#include "commands/fs_search_probe.hpp"
#include "commands/fs_search_text.hpp"
#include "platform/win/paths.hpp"

namespace dravo::fs {
namespace {

// Walks recurse once per level; a hostile tree cannot exhaust the thread's stack.
constexpr std::size_t kMaxDepth = 4096;

class Handle {
 public:
  explicit Handle(HANDLE h) : m_h(h) {}
  ~Handle() {
    if (ok()) ::CloseHandle(m_h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] bool ok() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
  [[nodiscard]] HANDLE get() const { return m_h; }

 private:
  HANDLE m_h;
};

/// Opens what `path` finally names (links followed) for reading its attributes, or for reading
/// its bytes with `data`. Shares everything, so that no other program is ever kept out.
HANDLE open_followed(const std::wstring& path, bool data) {
  return ::CreateFileW(path.c_str(), data ? GENERIC_READ : FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (data ? FILE_FLAG_SEQUENTIAL_SCAN : 0), nullptr);
}

struct FileId {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const FileId&) const = default;
};

struct Identity {
  FileId id;
  bool folder = false;
  bool disk_file = false;  // a file on a disk (not a pipe or device)
};

std::optional<Identity> identify(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  Identity out;
  out.id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  out.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.disk_file = !out.folder && ::GetFileType(h) == FILE_TYPE_DISK;
  return out;
}

/// The final path of an open file or folder, "\\?\" form; "" when the system cannot say.
std::wstring final_path(HANDLE h) {
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.resize(n + 1);
  }
}

struct WinEntry {
  std::wstring wide;
  std::string name;  // UTF-8
  bool folder;
  bool link;  // a symbolic link or junction
};

/// Reads the entries of the folder `dir` ("\\?\" form) other than "." and "..", in the order the
/// system lists them. A listing that fails part way answers what it read.
void read_entries(const std::wstring& dir, std::vector<WinEntry>& out) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD a = found.dwFileAttributes;
    // dwReserved0 holds the reparse tag when the entry is a reparse point.
    const bool link = win::is_link(a, found.dwReserved0);
    out.push_back({std::wstring(name), json::sanitize_utf8(win::narrow(name)), (a & FILE_ATTRIBUTE_DIRECTORY) != 0, link});
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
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

/// The walk's root and the rules every walk below it keeps.
class Walk {
 public:
  /// The vault's "\\?\" path, or nothing when `vault` is not a folder (a link to one counts).
  static std::optional<std::wstring> folder_path(const std::string& vault) {
    auto wide = win::system_path(vault);
    if (!wide) return std::nullopt;
    DWORD a = ::GetFileAttributesW(wide->c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    while (wide->size() > 7 && wide->back() == L'\\') wide->pop_back();  // "\\?\C:\" keeps its own
    return wide;
  }

  Walk(std::wstring root, const std::string& vault) : m_root(std::move(root)), m_sep(separator_for(vault)) {
    if (m_root.back() == L'\\') m_root.pop_back();
    Handle h(open_followed(m_root + L"\\", false));
    auto id = h.ok() ? identify(h.get()) : std::nullopt;
    if (!id || !id->folder) return;
    m_root_final = final_path(h.get());
    m_ancestors.push_back(id->id);
    m_open = true;
  }

  [[nodiscard]] bool open() const { return m_open; }
  [[nodiscard]] const std::wstring& root() const { return m_root; }
  [[nodiscard]] char sep() const { return m_sep; }
  [[nodiscard]] std::size_t depth() const { return m_ancestors.size() - 1; }

  /// Makes `dir` the current folder when the walk may enter it: a link only when it leads inside
  /// the vault, and never a folder that is one of the current folder's ancestors.
  [[nodiscard]] bool enter(const std::wstring& dir, bool link) {
    if (depth() >= kMaxDepth) return false;
    Handle h(open_followed(dir, false));
    auto id = h.ok() ? identify(h.get()) : std::nullopt;
    if (!id || !id->folder) return false;
    if (link && !leads_inside(h.get())) return false;
    if (std::find(m_ancestors.begin(), m_ancestors.end(), id->id) != m_ancestors.end()) return false;
    m_ancestors.push_back(id->id);
    return true;
  }
  void leave() { m_ancestors.pop_back(); }

  /// Opens a file for reading: a regular file on a disk, reached through a link only when the
  /// link leads inside the vault. An invalid handle otherwise.
  [[nodiscard]] HANDLE open_file(const std::wstring& path, bool link) const {
    HANDLE h = open_followed(path, true);
    if (h == INVALID_HANDLE_VALUE) return h;
    auto id = identify(h);
    if (!id || !id->disk_file || (link && !leads_inside(h))) {
      ::CloseHandle(h);
      return INVALID_HANDLE_VALUE;
    }
    return h;
  }

 private:
  [[nodiscard]] bool leads_inside(HANDLE h) const {
    return !m_root_final.empty() && win::is_within(m_root_final, final_path(h));
  }

  std::wstring m_root;
  std::wstring m_root_final;
  char m_sep;
  std::vector<FileId> m_ancestors;
  bool m_open = false;
};

/// Reads the whole file into `buf`; nothing when reading fails.
std::optional<std::string_view> read_whole(HANDLE h, Buffer& buf) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h, &size) || size.QuadPart < 0) return std::nullopt;
  // One byte more than the size, so that reaching the end needs no second buffer.
  std::size_t room = static_cast<std::size_t>(size.QuadPart) + 1;
  char* data = buf.reserve(room);
  std::size_t got = 0;
  for (;;) {
    if (got == room) {  // the file grew while we read
      room += 65536;
      data = buf.grow(room, got);
    }
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(room - got, 1u << 30));
    if (!::ReadFile(h, data + got, want, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    got += n;
  }
  return std::string_view(data, got);
}

using FileHook = std::function<void(const std::string& path, const std::string& name, std::string_view text,
                                    const std::vector<TextMatch>& matches)>;

class Searcher {
 public:
  Searcher(std::string_view query, bool case_sensitive, FileHook hook)
      : m_search(query, case_sensitive), m_hook(std::move(hook)) {}

  void search_folder(Walk& walk, const std::wstring& dir, const std::string& path) {
    std::vector<WinEntry> entries;
    read_entries(dir, entries);
    for (const WinEntry& e : entries) {
      std::wstring child = dir + L"\\" + e.wide;
      if (e.folder) {
        if (e.name.front() == '.' || e.name == "assets" || e.name == "node_modules") continue;
        if (!walk.enter(child, e.link)) continue;
        search_folder(walk, child, join(path, e.name, walk.sep()));
        walk.leave();
      } else if (has_extension(e.name, "md")) {
        search_file(walk, child, e, path, walk.sep());
      }
    }
  }

 private:
  void search_file(const Walk& walk, const std::wstring& file, const WinEntry& e, const std::string& folder, char sep) {
    Handle h(walk.open_file(file, e.link));
    if (!h.ok()) return;
    auto read = read_whole(h.get(), m_buf);
    if (!read) return;
    m_found.clear();
    m_search.search(*read, m_scratch, m_found);
    if (m_found.empty()) return;
    m_hook(join(folder, e.name, sep), e.name, *read, m_found);
  }

  StoredSearch m_search;
  Scratch m_scratch;
  Buffer m_buf;
  std::vector<TextMatch> m_found;
  FileHook m_hook;
};

void collect_bib(Walk& walk, const std::wstring& dir, const std::string& path, std::vector<std::string>& out) {
  std::vector<WinEntry> entries;
  read_entries(dir, entries);
  for (const WinEntry& e : entries) {
    std::wstring child = dir + L"\\" + e.wide;
    if (e.folder && !e.link) {
      if (!walk.enter(child, false)) continue;
      collect_bib(walk, child, join(path, e.name, walk.sep()), out);
      walk.leave();
      continue;
    }
    if (e.folder || !has_extension(e.name, "bib")) continue;
    Handle h(walk.open_file(child, e.link));
    if (h.ok()) out.push_back(join(path, e.name, walk.sep()));
  }
}

template <typename Run>
void walk_vault(const std::wstring& root, const std::string& vault, Run run) {
  Walk walk(root, vault);
  if (walk.open()) run(walk);
}

}  // namespace

std::expected<std::vector<SearchFileResult>, std::string> search_vault(const std::string& vault,
                                                                       std::string_view query,
                                                                       bool case_sensitive) {
  if (query.empty()) return std::vector<SearchFileResult>{};
  auto root = Walk::folder_path(vault);
  if (!root) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  std::vector<SearchFileResult> results;
  Searcher searcher(query, case_sensitive,
                    [&](const std::string& path, const std::string& name, std::string_view text,
                        const std::vector<TextMatch>& matches) {
                      SearchFileResult file{path, name, {}};
                      for (const TextMatch& m : matches) {
                        file.matches.push_back({m.line_number,
                                                std::string(text.substr(m.line_begin, m.line_end - m.line_begin)),
                                                m.start16, m.end16});
                      }
                      results.push_back(std::move(file));
                    });
  walk_vault(*root, vault, [&](Walk& walk) { searcher.search_folder(walk, walk.root(), vault); });
  return results;
}

std::expected<std::string, std::string> search_vault_json(const std::string& vault, std::string_view query,
                                                          bool case_sensitive) {
  if (query.empty()) return std::string("[]");
  auto root = Walk::folder_path(vault);
  if (!root) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  SearchJsonWriter writer;
  Searcher searcher(query, case_sensitive,
                    [&](const std::string& path, const std::string& name, std::string_view text,
                        const std::vector<TextMatch>& matches) { writer.add(path, name, text, matches); });
  walk_vault(*root, vault, [&](Walk& walk) { searcher.search_folder(walk, walk.root(), vault); });
  return writer.finish();
}

std::expected<std::vector<std::string>, std::string> find_bib_files(const std::string& vault) {
  auto root = Walk::folder_path(vault);
  if (!root) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  std::vector<std::string> out;
  walk_vault(*root, vault, [&](Walk& walk) { collect_bib(walk, walk.root(), vault, out); });
  return out;
}

}  // namespace dravo::fs
