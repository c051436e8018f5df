/*
 * Implements the Linux folder chain on top of openat, so each level is opened by its name inside
 * the parent's descriptor and is identified by device and inode. enter pushes a level, then
 * close_surplus drops the shallowest open descriptors. fd answers the current descriptor, or
 * rebuilds it through reopen_current when that level was closed. leave pops a level and clamps
 * m_first_open, so a closed parent is reopened on its next use.
 */
#include "commands/fs_walk.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace dravo::fs {
namespace {

// O_DIRECTORY makes the open fail on anything but a folder, and without `follow` O_NOFOLLOW also
// makes it fail on a final symbolic link.
int open_folder(int parent, const char* name, bool follow) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

bool identify(int fd, FolderId& id) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

FolderChain::FolderChain(std::string root, bool follow) {
  UniqueFd fd(open_folder(AT_FDCWD, root.c_str(), follow));
  FolderId id;
  if (!fd) {
    m_root_error = errno;
  } else if (!identify(fd.get(), id)) {
    m_root_error = errno;
    fd.reset();
  }
  // The root level is pushed even when opening it failed, so m_levels.back() and depth() stay
  // usable; its id then stays zeroed.
  m_levels.push_back({std::move(root), follow, id, std::move(fd)});
}

int FolderChain::enter(const std::string& name, bool follow) {
  if (depth() >= kMaxDepth) return ENAMETOOLONG;
  int parent = fd();
  if (parent < 0) return ENOENT;
  UniqueFd child(open_folder(parent, name.c_str(), follow));
  FolderId id;
  if (!child || !identify(child.get(), id)) return errno;
  m_levels.push_back({name, follow, id, std::move(child)});
  close_surplus();
  return 0;
}

void FolderChain::leave() {
  if (m_levels.size() <= 1) return;
  m_levels.pop_back();
  // Example: with 26 levels and m_first_open 25, popping leaves 25 levels and min gives 25, so the
  // new current level counts as closed and fd() reopens it.
  m_first_open = std::min(m_first_open, m_levels.size());
}

int FolderChain::read_entries(std::vector<Entry>& out) {
  int dir = fd();
  return dir < 0 ? ENOENT : read_folder(dir, out);
}

int FolderChain::fd() {
  if (m_first_open < m_levels.size()) return m_levels.back().fd.get();
  return reopen_current();
}

bool FolderChain::loops() const {
  const FolderId current = m_levels.back().id;
  return std::any_of(m_levels.begin(), m_levels.end() - 1,
                     [&](const Level& level) { return level.id == current; });
}

// Walks down from the root again, checking at each step that the name still leads to the same
// folder: one moved or replaced meanwhile is treated as gone rather than read in its new place.
int FolderChain::reopen_current() {
  if (m_root_error != 0) return -1;
  UniqueFd at;
  for (std::size_t i = 0; i < m_levels.size(); ++i) {
    const Level& level = m_levels[i];
    UniqueFd next(open_folder(i == 0 ? AT_FDCWD : at.get(), level.name.c_str(), level.follow));
    FolderId id;
    // A name that now leads to another folder, or to nothing, ends the reopen with -1 instead of
    // reading the replacement.
    if (!next || !identify(next.get(), id) || !(id == level.id)) return -1;
    at = std::move(next);
  }
  m_levels.back().fd = std::move(at);
  // Only the current level gets a descriptor back; its ancestors stay closed.
  m_first_open = m_levels.size() - 1;
  return m_levels.back().fd.get();
}

void FolderChain::close_surplus() {
  // Example: with kMaxOpen 24, 26 levels and m_first_open 0, levels 0 and 1 are closed, which
  // leaves levels 2 to 25 open.
  while (m_levels.size() - m_first_open > kMaxOpen) {
    m_levels[m_first_open].fd.reset();
    ++m_first_open;
  }
}

}  // namespace dravo::fs
