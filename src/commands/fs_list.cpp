#include "commands/fs_list.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_dir.hpp"
#include "commands/fs_files.hpp"
#include "commands/fs_walk.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace {

bool by_name(const Entry& a, const Entry& b) { return a.name < b.name; }

bool is_hidden_or_packages(const std::string& name) {
  return name.front() == '.' || name == "node_modules";
}

/// The entry's own type, asking the file system (through the folder's descriptor) only when the
/// listing did not say.
EntryType own_type_in(FolderChain& chain, const Entry& e) {
  return e.type == EntryType::Unknown ? own_type(chain.fd(), e) : e.type;
}

/// Writes one level of the vault tree into `out` (elements only, no brackets). `chain` stands
/// in the level's folder. Returns whether it wrote at least one entry.
bool build_level(FolderChain& chain, const std::string& dir_path, std::vector<Entry>& entries,
                 std::string& out) {
  std::sort(entries.begin(), entries.end(), by_name);
  bool any = false;
  for (const Entry& e : entries) {
    if (is_hidden_or_packages(e.name)) continue;
    EntryType type = own_type_in(chain, e);
    std::string sanitized;
    const std::string& name = json::is_valid_utf8(e.name) ? e.name : (sanitized = json::sanitize_utf8(e.name));
    if (type == EntryType::Dir) {
      if (chain.enter(e.name, false) != 0) continue;
      std::vector<Entry> children;
      if (chain.read_entries(children) != 0) {
        chain.leave();
        continue;
      }
      bool visible = std::any_of(children.begin(), children.end(),
                                 [](const Entry& c) { return c.name.front() != '.'; });
      std::size_t mark = out.size();
      if (any) out.push_back(',');
      std::string path = join_path(dir_path, name);
      out.append("{\"name\":");
      json::append_string(out, name);
      out.append(",\"path\":");
      json::append_string(out, path);
      out.append(",\"is_dir\":true,\"children\":[");
      bool has_children = build_level(chain, path, children, out);
      chain.leave();
      if (visible && !has_children) {
        out.resize(mark);  // holds only non-Markdown files: not part of the tree
        continue;
      }
      out.append("]}");
      any = true;
    } else if (has_extension(e.name, "md")) {
      if (any) out.push_back(',');
      out.append("{\"name\":");
      json::append_string(out, name);
      out.append(",\"path\":");
      json::append_string(out, join_path(dir_path, name));
      out.append(",\"is_dir\":false,\"children\":null}");
      any = true;
    }
  }
  return any;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<std::string, std::string> list_vault(const std::string& path) {
  FolderChain chain(path, true);
  if (chain.root_error() != 0) {
    return std::unexpected(msg::format_message(msg::cannot_read_dir, {path, error_text(chain.root_error())}));
  }
  std::vector<Entry> entries;
  if (chain.read_entries(entries) != 0) return std::string("[]");
  std::string out = "[";
  build_level(chain, path, entries, out);
  out.push_back(']');
  return out;
}

std::expected<std::string, std::string> list_subdirs(const std::string& path) {
  if (!is_folder(path)) return std::unexpected(msg::format_message(msg::not_a_directory, {path}));
  DirStream dir(AT_FDCWD, path.c_str(), true);
  std::vector<Entry> folders;
  Entry e;
  while (dir.ok() && dir.next(e)) {
    if (own_type(dir.fd(), e) == EntryType::Dir) folders.push_back(std::move(e));
  }
  std::sort(folders.begin(), folders.end(), by_name);
  std::string out = "[";
  for (const Entry& f : folders) {
    if (out.size() > 1) out.push_back(',');
    std::string name = json::sanitize_utf8(f.name);
    out.push_back('[');
    json::append_string(out, name);
    out.push_back(',');
    json::append_string(out, join_path(path, name));
    out.push_back(']');
  }
  out.push_back(']');
  return out;
}

}  // namespace dravo::fs
