// copy_directory: the whole tree under a folder copied into another, for moving a vault into a
// cloud folder. Both trees are walked through descriptor chains, so the depth of the tree is not
// bounded by the limit of open files; each file is read whole before its target is opened for
// writing, so a target that turns out to be the source itself is never emptied.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_dir.hpp"
#include "commands/fs_files.hpp"
#include "commands/fs_list.hpp"
#include "commands/fs_walk.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace {

using Result = std::expected<void, std::string>;

/// The real path of `path`'s deepest part that exists, "" when none can be resolved.
std::string deepest_existing(const std::string& path) {
  std::string p = path.empty() ? "." : path;
  for (;;) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(p.c_str(), nullptr), &std::free);
    if (real) return real.get();
    std::string parent = parent_folder(p);
    if (parent.empty()) {
      if (p.front() == '/') return {};
      parent = ".";  // a relative path: what remains is below the working folder
      if (p == parent) return {};
    }
    p = parent;
  }
}

/// True when `dest` is the folder `src` or lies below it. Judged by the identity of the folders
/// on `dest`'s real path, so another spelling, a link or a bind mount of `src` is caught too.
bool lands_inside(const struct stat& src, const std::string& dest) {
  std::string at = deepest_existing(dest);
  while (!at.empty()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0 && st.st_dev == src.st_dev && st.st_ino == src.st_ino) return true;
    if (at == "/") break;
    at = parent_folder(at);
  }
  return false;
}

/// Reads the whole of an open regular file. Returns 0 or an errno.
int read_whole(int fd, std::string& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

class TreeCopy {
 public:
  TreeCopy(FolderChain& from, FolderChain& to, FolderId dest_root)
      : m_from(from), m_to(to), m_dest_root(dest_root) {}

  /// Copies the entries of the current source folder into the current destination folder.
  Result copy_level(const std::string& src, const std::string& dest) {
    std::vector<Entry> entries;
    if (int err = m_from.read_entries(entries)) {
      return std::unexpected(msg::format_message(msg::read_entry_failed, {src, error_text(err)}));
    }
    for (const Entry& e : entries) {
      std::string name = json::sanitize_utf8(e.name);
      std::string from = join_path(src, name), to = join_path(dest, name);
      EntryType type = e.type == EntryType::Unknown ? own_type(m_from.fd(), e) : e.type;
      Result done = type == EntryType::Dir ? copy_folder(e.name, from, to) : copy_file(e.name, from, to);
      if (!done) return done;
    }
    return {};
  }

 private:
  Result copy_folder(const std::string& raw, const std::string& from, const std::string& to) {
    if (int err = m_from.enter(raw, false)) {
      return std::unexpected(msg::format_message(msg::read_source_dir_failed, {from, error_text(err)}));
    }
    // The destination seen from inside the source (by another name): copying it would copy
    // the copy again.
    if (m_from.id() == m_dest_root) {
      m_from.leave();
      return {};
    }
    int dest_fd = m_to.fd();
    int err = dest_fd < 0 ? ENOENT : 0;
    if (err == 0 && ::mkdirat(dest_fd, raw.c_str(), 0777) != 0 && errno != EEXIST) err = errno;
    if (err == 0) err = m_to.enter(raw, true);
    if (err != 0) {
      m_from.leave();
      return std::unexpected(msg::format_message(msg::create_named_dir_failed, {to, error_text(err)}));
    }
    Result done = copy_level(from, to);
    m_to.leave();
    m_from.leave();
    return done;
  }

  // Only regular files are copied (a link to one counts): a FIFO would block the copy for ever,
  // and a device or socket has no content to copy.
  Result copy_file(const std::string& raw, const std::string& from, const std::string& to) {
    auto fail = [&](int err) {
      return std::unexpected(msg::format_message(msg::copy_failed, {from, to, error_text(err)}));
    };
    int src_dir = m_from.fd();
    struct stat st {};
    if (::fstatat(src_dir, raw.c_str(), &st, 0) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return {};
    UniqueFd in(::openat(src_dir, raw.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in) return fail(errno);
    if (::fstat(in.get(), &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return {};
    if (int err = read_whole(in.get(), m_content)) return fail(err);
    int dest_dir = m_to.fd();
    if (dest_dir < 0) return fail(ENOENT);
    struct stat target {};
    if (::fstatat(dest_dir, raw.c_str(), &target, 0) == 0 && target.st_dev == st.st_dev &&
        target.st_ino == st.st_ino) {
      return {};  // the target is the source file itself: it already holds this content
    }
    UniqueFd out(::openat(dest_dir, raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!out) return fail(errno);
    if (::fstat(out.get(), &target) != 0) return fail(errno);
    if (!S_ISREG(target.st_mode)) return fail(not_regular_file);
    if (int err = write_all(out.get(), m_content)) return fail(err);
    if (int err = out.close()) return fail(err);
    return {};
  }

  FolderChain& m_from;
  FolderChain& m_to;
  FolderId m_dest_root;
  std::string m_content;  // one file at a time
};

}  // namespace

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
  struct stat src_st {};
  if (::stat(src.c_str(), &src_st) != 0 || !S_ISDIR(src_st.st_mode)) {
    return std::unexpected(msg::format_message(msg::source_not_directory, {src}));
  }
  if (lands_inside(src_st, dest)) {
    return std::unexpected(msg::format_message(msg::copy_into_itself, {src, dest}));
  }
  std::string parent = parent_folder(dest);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_parent_failed, {parent, error_text(err)}));
    }
  }
  if (int err = make_dirs(dest)) {
    return std::unexpected(msg::format_message(msg::create_named_dir_failed, {dest, error_text(err)}));
  }
  FolderChain to(dest, true);
  if (to.root_error() != 0) {
    return std::unexpected(msg::format_message(msg::create_named_dir_failed, {dest, error_text(to.root_error())}));
  }
  FolderChain from(src, true);
  if (from.root_error() != 0) {
    return std::unexpected(msg::format_message(msg::read_source_dir_failed, {src, error_text(from.root_error())}));
  }
  TreeCopy copy(from, to, to.id());
  return copy.copy_level(src, dest);
}

}  // namespace dravo::fs
