#pragma once
// Helpers for tests that work on real files: a temporary folder removed afterwards.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dravo::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dravo-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    m_path = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::string& path() const { return m_path; }
  [[nodiscard]] std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

 private:
  std::string m_path;
};

inline void write_text(const std::string& path, std::string_view text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Lowers the soft limit of open files for the life of the object.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lower = m_saved;
    lower.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  rlimit m_saved{};
};

/// Makes `levels` nested folders named `name` below `root`, and in the deepest one the files
/// `files` (name, content). Built through descriptors, so the path may exceed PATH_MAX. Returns
/// the deepest folder's path.
inline std::string make_deep_tree(const std::string& root, std::size_t levels, const std::string& name,
                                  std::initializer_list<std::pair<const char*, const char*>> files) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string path = root;
  for (std::size_t i = 0; i < levels && fd >= 0; ++i) {
    ::mkdirat(fd, name.c_str(), 0777);
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    path += "/" + name;
  }
  for (auto [file, content] : files) {
    int out = ::openat(fd, file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    (void)!::write(out, content, std::char_traits<char>::length(content));
    ::close(out);
  }
  ::close(fd);
  return path;
}

/// Reads `file` in the folder `levels` levels of `name` below `root`, through descriptors.
inline std::string read_deep(const std::string& root, std::size_t levels, const std::string& name,
                             const char* file) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < levels && fd >= 0; ++i) {
    int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  int in = fd < 0 ? -1 : ::openat(fd, file, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  if (in < 0) return "<missing>";
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(in);
  return out;
}

/// Turns a hang into a failure: the process is ended by SIGALRM when the guarded code has not
/// returned within `seconds`. Only for code that must answer at once (a FIFO must never be
/// waited on), never as a way of waiting for something.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
  ~HangGuard() { ::alarm(0); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
};

/// The user id tests switch to when they run as root and need an ordinary user's limits.
inline constexpr uid_t kNobody = 65534;

/// Runs `fn` in a child process that, when the tests run as root, has given up its privileges
/// and runs as the user and group "nobody"; otherwise as the current user. Returns what `fn`
/// returned (an empty text for success), or a description of how the child failed.
inline std::string run_unprivileged(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      out = "could not drop privileges";
    } else {
      out = fn();
    }
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child process died: " + out;
  return out;
}

}  // namespace dravo::test
