#include "commands/fs_search.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_dir.hpp"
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

/// Appends `s` as a JSON string; the common case of nothing to escape is one bulk copy.
void append_json_string(std::string& out, std::string_view s) {
  bool plain = std::none_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == '"' || c == '\\';
  });
  if (!plain) {
    json::append_string(out, s);
    return;
  }
  out.push_back('"');
  out.append(s);
  out.push_back('"');
}

/// Memory for a large answer. A common word gives hundreds of MB of JSON, written once into
/// fresh memory: faulting it in 4 KB at a time costs more than writing it (about 10 ms per MB
/// on the virtual machines we measure on), so the kernel is asked to back whole 2 MB pages
/// with huge pages. A hint only: where it is not honoured, the memory is the same.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void advise_huge_pages(char* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1), end = (at + size) & ~(kHugePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

/// Writes the answer of search_vault straight from the matches: the file's path and name and
/// each line are escaped once however many matches repeat them.
class JsonWriter {
 public:
  void add(const std::string& path, const std::string& name, std::string_view text,
           const std::vector<TextMatch>& matches) {
    m_head.assign("{\"file_path\":");
    append_json_string(m_head, path);
    m_head.append(",\"file_name\":");
    append_json_string(m_head, name);
    m_file.assign(m_any ? "," : "[");
    m_any = true;
    m_file.append(m_head);
    m_file.append(",\"matches\":[");
    std::size_t line = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      const TextMatch& m = matches[i];
      if (i > 0) m_file.push_back(',');
      if (i == 0 || m.line_number != line) {
        line = m.line_number;
        m_line.assign(",\"line_number\":");
        append_number(m_line, line);
        m_line.append(",\"line_text\":");
        append_json_string(m_line, text.substr(m.line_begin, m.line_end - m.line_begin));
      }
      m_file.append(m_head);
      m_file.append(m_line);
      m_file.append(",\"match_start\":");
      append_number(m_file, m.start16);
      m_file.append(",\"match_end\":");
      append_number(m_file, m.end16);
      m_file.push_back('}');
    }
    m_file.append("]}");
    write(m_file);
  }

  std::string finish() {
    if (!m_any) return "[]";
    write("]");
    // Most answers fit in the first chunk, which is handed over as it is (a small one copied,
    // to let its reserved room go).
    if (m_chunks.size() == 1) {
      return m_chunks.front().size() < kSmall ? std::string(m_chunks.front()) : std::move(m_chunks.front());
    }
    std::size_t total = 0;
    for (const std::string& c : m_chunks) total += c.size();
    std::string all = reserved(total);
    for (std::string& c : m_chunks) {
      all.append(c);
      std::string().swap(c);
    }
    return all;
  }

 private:
  static void append_number(std::string& out, std::size_t n) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
  }

  /// Room for `n` bytes of the answer, taken from fresh memory backed by huge pages where the
  /// kernel allows it (only the bytes written are ever faulted in).
  static std::string reserved(std::size_t n) {
    std::string s;
    s.reserve(n);
    advise_huge_pages(s.data(), s.capacity());
    return s;
  }

  /// Appends to the answer. A chunk never outgrows the room it was given: growing a string of
  /// hundreds of MB by doubling would copy it several times over.
  void write(std::string_view s) {
    while (!s.empty()) {
      if (m_chunks.empty() || m_chunks.back().size() == m_chunks.back().capacity()) {
        m_chunks.push_back(reserved(kChunk));
      }
      std::string& c = m_chunks.back();
      const std::size_t n = std::min(s.size(), c.capacity() - c.size());
      c.append(s.substr(0, n));
      s.remove_prefix(n);
    }
  }

  static constexpr std::size_t kChunk = std::size_t{64} << 20, kSmall = std::size_t{1} << 20;
  bool m_any = false;
  std::vector<std::string> m_chunks;
  std::string m_file, m_head, m_line;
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
  JsonWriter writer;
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
