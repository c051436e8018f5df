// dravo-invoke --watch as benchmarks and scripts use it: the answer, then one JSON line per event,
// until standard input closes.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;

class Watching {
 public:
  explicit Watching(const std::string& path) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(DRAVO_INVOKE_PATH, DRAVO_INVOKE_PATH, "--watch", path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
  }

  /// Output until it holds `count` lines or `limit` passes.
  std::string lines(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::count(m_out.begin(), m_out.end(), '\n') < static_cast<long>(count)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{m_stdout, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(m_stdout, buf, sizeof buf);
      if (n <= 0) break;
      m_out.append(buf, static_cast<std::size_t>(n));
    }
    return m_out;
  }

  /// Closes stdin and answers the exit status.
  int finish() {
    ::close(m_stdin);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    ::close(m_stdout);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1, m_stdout = -1;
  std::string m_out;
};

TEST(InvokeWatch, PrintsTheAnswerThenEventLinesUntilStdinCloses) {
  dravo::test::TempDir v;
  Watching w(v.path());
  ASSERT_EQ(w.lines(1), "null\n");
  dravo::test::write_text(v / "n.md", "x");
  EXPECT_EQ(w.lines(3), "null\n{\"event\":\"vault-changed\",\"payload\":null}\n"
                        "{\"event\":\"md-changed\",\"payload\":[\"" + v / "n.md" + "\"]}\n");
  EXPECT_EQ(w.finish(), 0);
}

TEST(InvokeWatch, AMissingFolderIsAMessage) {
  dravo::test::TempDir v;
  Watching w(v / "missing");
  std::string out = w.lines(1);
  EXPECT_TRUE(out.starts_with("\"Failed to watch path '" + v / "missing" + "': ")) << out;
  EXPECT_EQ(w.finish(), 1);
}

}  // namespace
