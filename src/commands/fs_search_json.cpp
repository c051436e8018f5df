#include "commands/fs_search_json.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "bridge/json.hpp"

namespace dravo::fs {
namespace {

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

void append_number(std::string& out, std::size_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

/// A large answer is written once into fresh memory: faulting it in 4 KB at a time costs more
/// than writing it (about 10 ms per MB on the virtual machines we measure on), so the kernel is
/// asked to back the whole 2 MB pages of the room with huge pages. A hint only: where it is not
/// honoured, the memory is the same.
void advise_huge_pages(char* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1), end = (at + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

/// An empty string with room for `n` bytes.
std::string with_room(std::size_t n) {
  std::string s;
  s.reserve(n);
  advise_huge_pages(s.data(), s.capacity());
  return s;
}

}  // namespace

void SearchJsonWriter::add(const std::string& path, const std::string& name, std::string_view text,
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

/// Appends to the answer. A piece never outgrows its room: growing a string of hundreds of MB
/// by doubling would copy it, and fault it in, several times over.
void SearchJsonWriter::write(std::string_view s) {
  while (!s.empty()) {
    if (m_pieces.empty() || m_pieces.back().size() == m_pieces.back().capacity()) {
      m_pieces.push_back(with_room(m_piece));
    }
    std::string& piece = m_pieces.back();
    const std::size_t n = std::min(s.size(), piece.capacity() - piece.size());
    piece.append(s.substr(0, n));
    s.remove_prefix(n);
  }
}

std::string SearchJsonWriter::finish() {
  if (!m_any) return "[]";
  write("]");
  // Nearly every answer fits in the first piece, which is handed over as it is; a small one is
  // copied to give its room back.
  if (m_pieces.size() == 1) {
    std::string& only = m_pieces.front();
    return only.size() < (std::size_t{1} << 20) ? std::string(only) : std::move(only);
  }
  std::size_t total = 0;
  for (const std::string& piece : m_pieces) total += piece.size();
  std::string all = with_room(total);
  for (std::string& piece : m_pieces) {
    all.append(piece);
    std::string().swap(piece);
  }
  return all;
}

}  // namespace dravo::fs
