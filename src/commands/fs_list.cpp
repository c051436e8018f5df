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
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace {

bool by_name(const Entry& a, const Entry& b) { return a.name < b.name; }

bool is_hidden_or_packages(const std::string& name) {
  return name.front() == '.' || name == "node_modules";
}

/// Writes one level of the vault tree into `out` (elements only, no brackets). Returns whether
/// it wrote at least one entry.
bool build_level(int dir_fd, const std::string& dir_path, std::vector<Entry>& entries,
                 std::string& out) {
  std::sort(entries.begin(), entries.end(), by_name);
  bool any = false;
  for (const Entry& e : entries) {
    if (is_hidden_or_packages(e.name)) continue;
    EntryType type = own_type(dir_fd, e);
    std::string sanitized;
    const std::string& name = json::is_valid_utf8(e.name) ? e.name : (sanitized = json::sanitize_utf8(e.name));
    if (type == EntryType::Dir) {
      DirStream sub(dir_fd, e.name.c_str(), false);
      std::vector<Entry> children;
      if (!sub.ok() || !sub.read_all(children)) continue;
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
      bool has_children = build_level(sub.fd(), path, children, out);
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

std::expected<void, std::string> copy_file_contents(int src_dir, const Entry& e,
                                                    const std::string& from, const std::string& to,
                                                    const std::string& to_raw) {
  auto fail = [&](int err) {
    return std::unexpected(msg::format_message(msg::copy_failed, {from, to, error_text(err)}));
  };
  UniqueFd in(::openat(src_dir, e.name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return fail(errno);
  UniqueFd out(::open(to_raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out) return fail(errno);
  std::vector<char> buf(1 << 18);
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      done += w;
    }
  }
  if (int err = out.close()) return fail(err);
  return {};
}

std::expected<void, std::string> copy_tree(const std::string& src, const std::string& dest) {
  if (int err = make_dirs(dest)) {
    return std::unexpected(msg::format_message(msg::create_named_dir_failed, {dest, error_text(err)}));
  }
  DirStream dir(AT_FDCWD, src.c_str(), true);
  if (!dir.ok()) {
    return std::unexpected(
        msg::format_message(msg::read_source_dir_failed, {src, error_text(dir.error())}));
  }
  Entry e;
  while (dir.next(e)) {
    std::string from = join_path(src, json::sanitize_utf8(e.name));
    std::string to = join_path(dest, json::sanitize_utf8(e.name));
    if (own_type(dir.fd(), e) == EntryType::Dir) {
      // Raw names here: a name that is not valid text must still reach the same folder.
      auto done = copy_tree(join_path(src, e.name), join_path(dest, e.name));
      if (!done) return done;
      continue;
    }
    auto done = copy_file_contents(dir.fd(), e, from, to, join_path(dest, e.name));
    if (!done) return done;
  }
  if (dir.error() != 0) {
    return std::unexpected(msg::format_message(msg::read_entry_failed, {src, error_text(dir.error())}));
  }
  return {};
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::expected<std::string, std::string> list_vault(const std::string& path) {
  DirStream root(AT_FDCWD, path.c_str(), true);
  if (!root.ok()) {
    return std::unexpected(msg::format_message(msg::cannot_read_dir, {path, error_text(root.error())}));
  }
  std::vector<Entry> entries;
  if (!root.read_all(entries)) return std::string("[]");
  std::string out = "[";
  build_level(root.fd(), path, entries, out);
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

std::string parent_folder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos || p == "/") return {};
  std::string parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent.empty() ? "/" : parent;
}

std::expected<void, std::string> copy_directory(const std::string& src, const std::string& dest) {
  if (!is_folder(src)) return std::unexpected(msg::format_message(msg::source_not_directory, {src}));
  std::string parent = parent_folder(dest);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_parent_failed, {parent, error_text(err)}));
    }
  }
  return copy_tree(src, dest);
}

}  // namespace dravo::fs
