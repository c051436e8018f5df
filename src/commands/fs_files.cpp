#include "commands/fs_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "bridge/messages.hpp"
#include "commands/unique_fd.hpp"

namespace dravo::fs {
namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// Only a regular file is opened: opening a FIFO for reading waits for a writer, and reading a
// device may never end. The type is checked again on the open file in case the name changed.
std::expected<std::string, int> read_all(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_file);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_file);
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

// A path whose last component is empty, "." or "..": it can only name a folder, so no file can
// be written there, and creating its "parent" first would leave a stray folder behind.
bool names_only_a_folder(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  return (slash != std::string::npos && last.empty()) || last == "." || last == "..";
}

Status write_through(const std::string& path, std::string_view content) {
  if (names_only_a_folder(path)) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(EISDIR)}));
  }
  std::string parent = containing_folder(path);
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

std::string error_text(int err) {
  if (err == not_regular_file) return "Not a regular file";
  return std::strerror(err);
}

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
  if (names_only_a_folder(path)) {
    return std::unexpected(msg::format_message(msg::write_failed, {path, error_text(EISDIR)}));
  }
  std::string parent = containing_folder(path);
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
  (void)sync_folder(containing_folder(target));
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
