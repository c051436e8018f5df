// A writer killed at any moment must leave the old or the new content, never a mix, a shortened
// file or an empty one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "commands/fs_files.hpp"
#include "test_support.hpp"

namespace dravo::fs {
namespace {

std::string block_of(char fill, std::size_t size) {
  std::string s(size, fill);
  for (std::size_t i = 0; i < size; i += 4096) s[i] = '\n';
  return s;
}

TEST(AtomicWrite, KilledWriterLeavesOldOrNewContent) {
  test::TempDir dir;
  const std::string path = dir / "big.md";
  const std::string a = block_of('a', 3 << 20);
  const std::string b = block_of('b', 3 << 20) + "tail";
  ASSERT_TRUE(write_file(path, a));

  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> delay_us(0, 40000);
  int saw_a = 0, saw_b = 0;
  for (int round = 0; round < 300; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) (void)write_file(path, (i % 2) ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string now = test::read_text(path);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    (now == a ? saw_a : saw_b)++;
  }
  // Both contents were seen, so the kills really landed during writes.
  EXPECT_GT(saw_a, 0);
  EXPECT_GT(saw_b, 0);
  // Killed writers leave their temporary files behind; they are hidden and never the document.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "big.md" || name.front() == '.') << name;
  }
}

}  // namespace
}  // namespace dravo::fs
