#include "commands/fs_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_dir.hpp"
#include "commands/fs_search_text.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Reads a whole regular file into `buf`. False for anything else, or when reading fails; a FIFO
/// or device is never opened for blocking reads.
bool read_regular(int dir_fd, const std::string& name, std::string& buf) {
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::size_t size = static_cast<std::size_t>(st.st_size);
  buf.resize(size);
  std::size_t got = 0;
  for (;;) {
    if (got == buf.size()) buf.resize(buf.size() + 65536);  // the file grew while we read
    ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  buf.resize(got);
  return true;
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

class Searcher {
 public:
  Searcher(std::string_view query, bool case_sensitive) : m_needle(query, case_sensitive) {}

  void search_folder(int parent_fd, const char* name, const std::string& path) {
    DirStream dir(parent_fd, name, true);
    if (!dir.ok()) return;
    struct stat st {};
    if (::fstat(dir.fd(), &st) != 0) return;
    FolderId id{st.st_dev, st.st_ino};
    // Links may lead back to a folder being searched; entering it again would never end.
    if (std::find(m_open.begin(), m_open.end(), id) != m_open.end()) return;
    m_open.push_back(id);
    Entry e;
    while (dir.next(e)) {
      EntryType type = followed_type_if_needed(dir.fd(), e);
      if (type == EntryType::Dir) {
        if (e.name.front() == '.' || e.name == "assets" || e.name == "node_modules") continue;
        search_folder(dir.fd(), e.name.c_str(), join_path(path, json::sanitize_utf8(e.name)));
      } else if (has_extension(e.name, "md")) {
        search_file(dir.fd(), e.name, path);
      }
    }
    m_open.pop_back();
  }

  std::vector<SearchFileResult> take() { return std::move(m_results); }

 private:
  // Only a link or an unknown type needs a stat; a Markdown name is opened anyway.
  static EntryType followed_type_if_needed(int dir_fd, const Entry& e) {
    if (e.type == EntryType::Dir || e.type == EntryType::File) return e.type;
    return followed_type(dir_fd, e);
  }

  void search_file(int dir_fd, const std::string& name, const std::string& folder) {
    if (!read_regular(dir_fd, name, m_buf)) return;
    std::string_view text = m_buf;
    std::size_t ascii_end = ascii_prefix(text);
    bool ascii = ascii_end == text.size();
    if (!ascii && !json::is_valid_utf8(text.substr(ascii_end))) return;
    m_found.clear();
    find_matches(text, ascii, m_needle, m_scratch, m_found);
    if (m_found.empty()) return;
    SearchFileResult file;
    file.file_name = json::sanitize_utf8(name);
    file.file_path = join_path(folder, file.file_name);
    file.matches.reserve(m_found.size());
    for (const TextMatch& m : m_found) {
      file.matches.push_back({m.line_number, std::string(text.substr(m.line_begin, m.line_end - m.line_begin)),
                              m.start16, m.end16});
    }
    m_results.push_back(std::move(file));
  }

  Needle m_needle;
  Scratch m_scratch;
  std::string m_buf;
  std::vector<TextMatch> m_found;
  std::vector<FolderId> m_open;
  std::vector<SearchFileResult> m_results;
};

void collect_bib(int parent_fd, const char* name, const std::string& path,
                 std::vector<std::string>& out) {
  DirStream dir(parent_fd, name, parent_fd == AT_FDCWD);
  if (!dir.ok()) return;
  Entry e;
  while (dir.next(e)) {
    EntryType own = own_type(dir.fd(), e);
    if (own == EntryType::Dir) {
      collect_bib(dir.fd(), e.name.c_str(), join_path(path, json::sanitize_utf8(e.name)), out);
      continue;
    }
    if (!has_extension(e.name, "bib")) continue;
    if (own == EntryType::File || (own == EntryType::Link && followed_type(dir.fd(), e) == EntryType::File)) {
      out.push_back(join_path(path, json::sanitize_utf8(e.name)));
    }
  }
}

}  // namespace

std::expected<std::vector<SearchFileResult>, std::string> search_vault(const std::string& vault,
                                                                       std::string_view query,
                                                                       bool case_sensitive) {
  if (query.empty()) return std::vector<SearchFileResult>{};
  if (!is_folder(vault)) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  Searcher searcher(query, case_sensitive);
  searcher.search_folder(AT_FDCWD, vault.c_str(), vault);
  return searcher.take();
}

std::string to_json(const std::vector<SearchFileResult>& results) {
  std::string out = "[";
  for (const SearchFileResult& file : results) {
    if (out.size() > 1) out.push_back(',');
    out.append("{\"file_path\":");
    json::append_string(out, file.file_path);
    out.append(",\"file_name\":");
    json::append_string(out, file.file_name);
    out.append(",\"matches\":[");
    bool first = true;
    for (const SearchMatch& m : file.matches) {
      if (!first) out.push_back(',');
      first = false;
      out.append("{\"file_path\":");
      json::append_string(out, file.file_path);
      out.append(",\"file_name\":");
      json::append_string(out, file.file_name);
      out.append(",\"line_number\":");
      out.append(std::to_string(m.line_number));
      out.append(",\"line_text\":");
      json::append_string(out, m.line_text);
      out.append(",\"match_start\":");
      out.append(std::to_string(m.match_start));
      out.append(",\"match_end\":");
      out.append(std::to_string(m.match_end));
      out.push_back('}');
    }
    out.append("]}");
  }
  out.push_back(']');
  return out;
}

std::expected<std::vector<std::string>, std::string> find_bib_files(const std::string& vault) {
  if (!is_folder(vault)) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  std::vector<std::string> out;
  collect_bib(AT_FDCWD, vault.c_str(), vault, out);
  return out;
}

}  // namespace dravo::fs
