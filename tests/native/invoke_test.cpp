// dravo-invoke as scripts and benchmarks use it: one JSON value out, exit status by outcome.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "test_support.hpp"

namespace {

struct InvokeRun {
  std::string out;
  int status;
};

InvokeRun invoke(const std::string& arguments, const std::string& stdin_text = {}) {
  dravo::test::TempDir scratch;
  std::string input = scratch / "stdin";
  dravo::test::write_text(input, stdin_text);
  std::string cmd = std::string(DRAVO_INVOKE_PATH) + " " + arguments + " < " + input;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string sq(const std::string& s) { return "'" + s + "'"; }

TEST(DravoInvoke, ResultsMessagesAndBridgeErrorsHaveTheirExitStatus) {
  dravo::test::TempDir dir;
  const std::string file = dir / "n.md";
  InvokeRun write = invoke("write_file " + sq(R"({"path":")" + file + R"(","content":"h\u00e9\n"})"));
  EXPECT_EQ(write.status, 0);
  EXPECT_EQ(write.out, "null\n");

  InvokeRun read = invoke("read_file -", R"({"path":")" + file + R"("})");
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "\"h\xC3\xA9\\n\"\n");

  InvokeRun bytes = invoke("read_file_bytes " + sq(R"({"path":")" + file + R"("})"));
  EXPECT_EQ(bytes.out, "[104,195,169,10]\n");

  InvokeRun missing = invoke("read_file " + sq(R"({"path":")" + dir.path() + R"(/none.md"})"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out.rfind("\"Failed to read file '" + dir.path() + "/none.md': ", 0), 0u) << missing.out;

  for (const std::string& args : {std::string("nope '{}'"), std::string("read_file '{}'"),
                                  std::string("read_file '{\"path\":3}'"), std::string("read_file 'garbage'"),
                                  std::string("")}) {
    InvokeRun bad = invoke(args);
    EXPECT_EQ(bad.status, 2) << args;
    EXPECT_EQ(bad.out.front(), '"') << args;
  }
}

}  // namespace
