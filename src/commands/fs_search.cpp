#include "commands/fs_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_dir.hpp"
#include "commands/fs_search_json.hpp"
#include "commands/fs_search_probe.hpp"
#include "commands/fs_search_text.hpp"
#include "commands/fs_walk.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace {

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Reads a whole regular file into `buf`. False for anything else, or when reading fails; a FIFO
/// or device is never opened for blocking reads.
std::optional<std::string_view> read_regular(int dir_fd, const std::string& name, Buffer& buf) {
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // One byte more than the size, so that reaching the end needs no second buffer.
  std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
  char* data = buf.reserve(room);
  std::size_t got = 0;
  for (;;) {
    if (got == room) {  // the file grew while we read
      room += 65536;
      data = buf.grow(room, got);
    }
    ssize_t n = ::read(fd.get(), data + got, room - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return std::string_view(data, got);
}

/// Receives each file with matches: its path and name (as text), its content and the matches.
using FileHook = std::function<void(const std::string& path, const std::string& name, std::string_view text,
                                    const std::vector<TextMatch>& matches)>;

class Searcher {
 public:
  Searcher(std::string_view query, bool case_sensitive, FileHook hook)
      : m_search(query, case_sensitive), m_hook(std::move(hook)) {}

  /// Searches the folder `chain` stands in, whose path (as text) is `path`.
  void search_folder(FolderChain& chain, const std::string& path) {
    std::vector<Entry> entries;
    (void)chain.read_entries(entries);  // a listing that fails part way is searched as far as it got
    for (const Entry& e : entries) {
      EntryType type = followed_type_if_needed(chain, e);
      if (type == EntryType::Dir) {
        if (e.name.front() == '.' || e.name == "assets" || e.name == "node_modules") continue;
        if (chain.enter(e.name, true) != 0) continue;
        // Links may lead back to a folder being searched; entering it again would never end.
        if (!chain.loops()) search_folder(chain, join_path(path, json::sanitize_utf8(e.name)));
        chain.leave();
      } else if (has_extension(e.name, "md")) {
        search_file(chain.fd(), e.name, path);
      }
    }
  }

 private:
  // Only a link or an unknown type needs a stat; a Markdown name is opened anyway.
  static EntryType followed_type_if_needed(FolderChain& chain, const Entry& e) {
    if (e.type == EntryType::Dir || e.type == EntryType::File) return e.type;
    return followed_type(chain.fd(), e);
  }

  void search_file(int dir_fd, const std::string& name, const std::string& folder) {
    auto read = read_regular(dir_fd, name, m_buf);
    if (!read) return;
    std::string_view text = *read;
    m_found.clear();
    m_search.search(text, m_scratch, m_found);  // checks the text as UTF-8 only where it matters
    if (m_found.empty()) return;
    std::string file_name = json::sanitize_utf8(name);
    m_hook(join_path(folder, file_name), file_name, text, m_found);
  }

  StoredSearch m_search;
  Scratch m_scratch;
  Buffer m_buf;
  std::vector<TextMatch> m_found;
  FileHook m_hook;
};

// The vault itself may be reached through a link; links below it are not entered.
void collect_bib(FolderChain& chain, const std::string& path, std::vector<std::string>& out) {
  std::vector<Entry> entries;
  (void)chain.read_entries(entries);
  for (const Entry& e : entries) {
    EntryType own = e.type == EntryType::Unknown ? own_type(chain.fd(), e) : e.type;
    if (own == EntryType::Dir) {
      if (chain.enter(e.name, false) != 0) continue;
      collect_bib(chain, join_path(path, json::sanitize_utf8(e.name)), out);
      chain.leave();
      continue;
    }
    if (!has_extension(e.name, "bib")) continue;
    if (own == EntryType::File || (own == EntryType::Link && followed_type(chain.fd(), e) == EntryType::File)) {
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
  FolderChain chain(vault, true);
  if (chain.root_error() == 0) searcher.search_folder(chain, vault);
  return results;
}

std::expected<std::string, std::string> search_vault_json(const std::string& vault, std::string_view query,
                                                          bool case_sensitive) {
  if (query.empty()) return std::string("[]");
  if (!is_folder(vault)) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  SearchJsonWriter writer;
  Searcher searcher(query, case_sensitive,
                    [&](const std::string& path, const std::string& name, std::string_view text,
                        const std::vector<TextMatch>& matches) { writer.add(path, name, text, matches); });
  FolderChain chain(vault, true);
  if (chain.root_error() == 0) searcher.search_folder(chain, vault);
  return writer.finish();
}

std::expected<std::vector<std::string>, std::string> find_bib_files(const std::string& vault) {
  if (!is_folder(vault)) return std::unexpected(msg::format_message(msg::not_a_directory, {vault}));
  std::vector<std::string> out;
  FolderChain chain(vault, true);
  if (chain.root_error() == 0) collect_bib(chain, vault, out);
  return out;
}

}  // namespace dravo::fs
