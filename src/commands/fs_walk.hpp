#pragma once
// The chain of folders from a walk's root down to the folder being read, for walks of any depth
// under a small limit of open files. A level keeps its descriptor while few are open; past that
// the shallowest open levels are closed, and a closed level is opened again from the root, name
// by name, when the walk comes back to it and needs it. A walk therefore holds at most
// kMaxOpen + 1 descriptors however deep the tree, and needs no path longer than one name.
// Each level's entries are read whole when it is entered, so closing it loses nothing.
// Linux; any thread; one chain belongs to one walk.

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "commands/fs_dir.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {

struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderId&) const = default;
};

class FolderChain {
 public:
  static constexpr std::size_t kMaxOpen = 24;
  /// Walks recurse once per level; past this depth (paths of 8 KB and more, which no file
  /// command could open anyway) a folder is not entered, so a hostile tree cannot exhaust the
  /// thread's stack.
  static constexpr std::size_t kMaxDepth = 4096;

  /// Opens the walk's root by path; a link to a folder is followed when `follow`.
  FolderChain(std::string root, bool follow);

  /// 0 once the root is open, else the errno of opening it.
  [[nodiscard]] int root_error() const { return m_root_error; }

  /// Opens the folder `name` inside the current one and makes it current. With `follow` false a
  /// link is refused. Returns 0 or an errno (ENAMETOOLONG below kMaxDepth); on failure the
  /// current folder stays as it was.
  [[nodiscard]] int enter(const std::string& name, bool follow);
  /// Makes the parent of the current folder current again.
  void leave();

  /// Reads every entry of the current folder, in the order the system lists them. Returns 0 or
  /// the errno of a listing that failed part way (what was read is kept in `out`).
  [[nodiscard]] int read_entries(std::vector<Entry>& out);

  /// The current folder's descriptor, opened again if it was closed; -1 when it can no longer be
  /// reached (moved, deleted or replaced since it was entered).
  [[nodiscard]] int fd();
  [[nodiscard]] FolderId id() const { return m_levels.back().id; }
  [[nodiscard]] std::size_t depth() const { return m_levels.size() - 1; }
  /// True when the current folder is also one of its ancestors (a link led back up the tree).
  [[nodiscard]] bool loops() const;

 private:
  struct Level {
    std::string name;  // the root's path, else the name inside the parent
    bool follow;
    FolderId id;
    UniqueFd fd;
  };

  [[nodiscard]] int reopen_current();
  void close_surplus();

  std::vector<Level> m_levels;
  std::size_t m_first_open = 0;  // levels from here to the end are open
  int m_root_error = 0;
};

}  // namespace dravo::fs
