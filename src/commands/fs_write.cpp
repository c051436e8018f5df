// How a file is written. The safest way is a temporary file beside the target, flushed and
// renamed over it: the file then always holds its old or its new content. But a rename makes a
// new file, and that changes what the user had where the new file cannot be the old one again:
// the other names of a hard-linked file keep the old text, an owner or group that we may not give
// is lost, and a folder we may not write to refuses the temporary file although the file itself
// is writable. There the file is rewritten in place and flushed, as careful editors do when they
// decide between renaming and copying for a backup.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "commands/fs_files.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace {

// Returned by write_via_rename when the file must be written in place instead.
constexpr int kWriteInPlace = -2;

// The mode a newly created file gets, as open(…, 0666) would give it under the process umask.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string temp_name_for(const std::string& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string dir = containing_folder(target);
  std::string base = dir.empty() ? target : target.substr(dir.size() + (dir == "/" ? 0 : 1));
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
  std::string name = "." + base + "." + suffix + ".tmp";
  if (dir.empty()) return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

/// Gives the temporary file the old file's owner, group and mode (a new file's mode when there is
/// no old file). Returns 0, kWriteInPlace when the owner or group cannot be given, or an errno.
int carry_over(int fd, const struct stat* old) {
  if (old == nullptr) return ::fchmod(fd, new_file_mode()) == 0 ? 0 : errno;
  struct stat made {};
  if (::fstat(fd, &made) != 0) return errno;
  if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
      ::fchown(fd, old->st_uid, old->st_gid) != 0) {
    return kWriteInPlace;
  }
  // After fchown, which clears the set-user and set-group bits.
  return ::fchmod(fd, old->st_mode & 07777) == 0 ? 0 : errno;
}

int write_via_rename(const std::string& target, std::string_view content, const struct stat* old) {
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temp = temp_name_for(target);
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) {
      // The folder refuses new files; a file that exists may still be writable itself.
      return old != nullptr && (errno == EACCES || errno == EPERM) ? kWriteInPlace : errno;
    }
  }
  if (!fd) return EEXIST;
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return err;
  };
  if (int err = carry_over(fd.get(), old)) return fail(err);
  if (int err = write_all(fd.get(), content)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int err = fd.close()) return fail(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  (void)sync_folder(containing_folder(target));
  return 0;
}

// Overwrites from the start and cuts the rest off afterwards, so that a write failing part way
// (a full disk) leaves the new text's beginning followed by the old text's end, never an empty
// file.
int write_in_place(const std::string& target, std::string_view content) {
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return not_regular_file;
  if (int err = write_all(fd.get(), content)) return err;
  if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) return errno;
  if (::fsync(fd.get()) != 0) return errno;
  return fd.close();
}

}  // namespace

std::string containing_folder(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int sync_folder(const std::string& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<std::size_t>(n));
    if (!target.empty() && target.front() == '/') {
      current = target;
    } else {
      std::string dir = containing_folder(current);
      current = dir.empty() ? target : (dir == "/" ? "/" + target : dir + "/" + target);
    }
  }
  return current;  // a loop: the write reports it
}

int replace_atomically(const std::string& target, std::string_view content) {
  struct stat old {};
  if (::lstat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) return errno;
    return write_via_rename(target, content, nullptr);
  }
  if (S_ISLNK(old.st_mode)) {
    // Still a link after following the chain: a loop, or a link we cannot read. Replacing it
    // with a file would destroy it; the system says why it cannot be followed.
    struct stat st {};
    return ::stat(target.c_str(), &st) != 0 ? errno : ELOOP;
  }
  if (S_ISDIR(old.st_mode)) return EISDIR;
  if (!S_ISREG(old.st_mode)) return not_regular_file;
  // Replacing by rename would succeed on a read-only file; keep the protection it asked for.
  if (::access(target.c_str(), W_OK) != 0) return errno;
  if (old.st_nlink > 1) return write_in_place(target, content);
  int err = write_via_rename(target, content, &old);
  return err == kWriteInPlace ? write_in_place(target, content) : err;
}

}  // namespace dravo::fs
