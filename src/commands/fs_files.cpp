#include "commands/fs_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "bridge/messages.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// The mode a newly created file gets, as open(…, 0666) would give it under the process umask.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::expected<std::string, int> read_all(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::string temp_name_for(const std::string& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string dir = parent_of(target);
  std::string base = dir.empty() ? target : target.substr(dir.size() + (dir == "/" ? 0 : 1));
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
  std::string name = "." + base + "." + suffix + ".tmp";
  if (dir.empty()) return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

int sync_dir(const std::string& dir) {
  UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

Status write_through(const std::string& path, std::string_view content) {
  std::string parent = parent_of(path);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_dir_failed, {error_text(err)}));
    }
  }
  if (int err = replace_atomically(resolve_links(path), content)) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(err)}));
  }
  return {};
}

}  // namespace

std::string error_text(int err) { return std::strerror(err); }

int write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int make_dirs(const std::string& dir) {
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return ec.value();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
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
      std::string dir = parent_of(current);
      current = dir.empty() ? target : (dir == "/" ? "/" + target : dir + "/" + target);
    }
  }
  return current;  // a loop: let the write report it
}

int replace_atomically(const std::string& target, std::string_view content) {
  struct stat old {};
  bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) return EISDIR;
    // Replacing by rename would succeed on a read-only file; keep the protection it asked for.
    if (::access(target.c_str(), W_OK) != 0) return errno;
  }
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    temp = temp_name_for(target);
    fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return errno;
  }
  if (!fd) return EEXIST;
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return err;
  };
  if (int err = write_all(fd.get(), content)) return fail(err);
  mode_t mode = exists ? (old.st_mode & 07777) : new_file_mode();
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Best effort: keep the owner when we are allowed to.
    (void)!::fchown(fd.get(), old.st_uid, old.st_gid);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (int err = fd.close()) return fail(err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  (void)sync_dir(parent_of(target));
  return 0;
}

std::expected<std::string, std::string> read_file(const std::string& path) {
  auto data = read_all(path);
  if (!data) return std::unexpected(msg::format_message(msg::read_failed, {path, error_text(data.error())}));
  if (!json::is_valid_utf8(*data)) {
    return std::unexpected(msg::format_message(msg::read_failed, {path, kInvalidUtf8}));
  }
  return std::move(*data);
}

std::expected<json::Bytes, std::string> read_file_bytes(const std::string& path) {
  auto data = read_all(path);
  if (!data) return std::unexpected(msg::format_message(msg::read_failed, {path, error_text(data.error())}));
  return json::Bytes(data->begin(), data->end());
}

Status write_file(const std::string& path, std::string_view content) { return write_through(path, content); }

Status create_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    return std::unexpected(msg::format_message(msg::file_exists, {path}));
  }
  std::string parent = parent_of(path);
  if (!parent.empty()) {
    if (int err = make_dirs(parent)) {
      return std::unexpected(msg::format_message(msg::create_dir_failed, {error_text(err)}));
    }
  }
  std::string target = resolve_links(path);
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) {
    int err = errno;
    if (err == EEXIST) return std::unexpected(msg::format_message(msg::file_exists, {path}));
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(err)}));
  }
  if (int err = fd.close()) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(err)}));
  }
  (void)sync_dir(parent_of(target));
  return {};
}

Status rename_file(const std::string& old_path, const std::string& new_path) {
  if (::rename(old_path.c_str(), new_path.c_str()) != 0) {
    return std::unexpected(msg::format_message(msg::rename_failed, {old_path, new_path, error_text(errno)}));
  }
  return {};
}

Status delete_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
      // A link to a folder goes, the folder it points to stays.
      if (::unlink(path.c_str()) != 0) {
        return std::unexpected(msg::format_message(msg::delete_dir_failed, {path, error_text(errno)}));
      }
      return {};
    }
    std::error_code ec;
    stdfs::remove_all(path, ec);
    if (ec) return std::unexpected(msg::format_message(msg::delete_dir_failed, {path, ec.message()}));
    return {};
  }
  if (::unlink(path.c_str()) != 0) {
    return std::unexpected(msg::format_message(msg::delete_file_failed, {path, error_text(errno)}));
  }
  return {};
}

Status create_folder(const std::string& path) {
  if (int err = make_dirs(path)) {
    return std::unexpected(msg::format_message(msg::create_folder_failed, {path, error_text(err)}));
  }
  return {};
}

}  // namespace dravo::fs
