#include "bridge/dispatcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "commands/registry.hpp"
#include "commands/watcher_state.hpp"
#include "tools/cli_loop.hpp"

namespace dravo {
namespace {

class NullSink final : public EventSink {
 public:
  void emit(std::string_view, std::string, Done done) override {
    if (done) done(std::nullopt);
  }
};

struct Fixture {
  cli::Loop loop;
  NullSink sink;
  WatcherState watcher;
  Dispatcher dispatcher{loop, {sink, watcher}, 2};

  Outcome call(std::string_view name, std::string_view args) {
    bool done = false;
    Outcome result;
    loop.post([&] {
      dispatcher.dispatch(name, args, [&](Outcome o) {
        result = std::move(o);
        done = true;
      });
    });
    loop.run_until([&] { return done; });
    return result;
  }
};

TEST(Dispatcher, RegistersExactlyTheSeventeenCommands) {
  Fixture f;
  register_commands(f.dispatcher);
  EXPECT_EQ(f.dispatcher.names(),
            (std::vector<std::string>{"copy_directory", "copy_image_to_assets", "create_file", "create_folder",
                                      "delete_file", "find_bib_files", "list_subdirs", "list_vault",
                                      "read_file", "read_file_bytes", "rename_file", "save_image_bytes",
                                      "search_vault", "unwatch_vault", "watch_vault", "write_file",
                                      "write_file_bytes"}));
}

TEST(Dispatcher, ChecksArgumentsBeforeTheCommandRuns) {
  Fixture f;
  int runs = 0;
  f.dispatcher.add({"probe", {{"path", ArgType::String}, {"flag", ArgType::Bool}, {"data", ArgType::Bytes}},
                    RunsOn::Main,
                    [&](Args& a, CommandContext&) -> CommandResult {
                      ++runs;
                      return json::quote(a.string("path") + (a.boolean("flag") ? "+" : "-") +
                                         std::to_string(a.bytes("data").size()));
                    },
                    {}});
  struct Case {
    const char* args;
    Outcome::Status status;
    const char* body_part;
  };
  const Case cases[] = {
      {R"({"path":"p","flag":true,"data":[1,2,3],"extra":{"x":1}})", Outcome::Status::Ok, "\"p+3\""},
      {R"({"path":"p","flag":false,"data":[]})", Outcome::Status::Ok, "\"p-0\""},
      {R"({"flag":true,"data":[]})", Outcome::Status::BridgeError, "missing required key 'path'"},
      {R"({"path":1,"flag":true,"data":[]})", Outcome::Status::BridgeError, "'path' must be a string"},
      {R"({"path":"p","flag":"yes","data":[]})", Outcome::Status::BridgeError, "'flag' must be a boolean"},
      {R"({"path":"p","flag":true,"data":[1,300]})", Outcome::Status::BridgeError, "'data' must be an array"},
      {R"({"path":"p","flag":true,"data":"AAE="})", Outcome::Status::BridgeError, "'data' must be an array"},
      {R"([1])", Outcome::Status::BridgeError, "must be a JSON object"},
      {R"({"path":)", Outcome::Status::BridgeError, "malformed JSON"},
  };
  int expected_runs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = f.call("probe", c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.body.find(c.body_part), std::string::npos) << o.body;
    if (c.status == Outcome::Status::Ok) ++expected_runs;
  }
  EXPECT_EQ(runs, expected_runs);
}

TEST(Dispatcher, UnknownAndWrongCaseNamesAreBridgeErrors) {
  Fixture f;
  register_commands(f.dispatcher);
  for (const char* name : {"nope", "READ_FILE", "read_file "}) {
    Outcome o = f.call(name, "{}");
    EXPECT_EQ(o.status, Outcome::Status::BridgeError) << name;
    EXPECT_NE(o.body.find("unknown command"), std::string::npos);
  }
}

TEST(Dispatcher, WorkerCommandsRunOffTheMainThreadAndAnswerOnIt) {
  Fixture f;
  const auto main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  f.dispatcher.add({"slow", {}, RunsOn::Worker,
                    [&](Args&, CommandContext&) -> CommandResult {
                      ran_on = std::this_thread::get_id();
                      return std::string("42");
                    },
                    "slow task failed: {}"});
  f.dispatcher.add({"boom", {}, RunsOn::Worker,
                    [](Args&, CommandContext&) -> CommandResult { throw std::runtime_error("worker died"); },
                    "boom task failed: {}"});
  Outcome ok = f.call("slow", "{}");
  EXPECT_EQ(ok.status, Outcome::Status::Ok);
  EXPECT_EQ(ok.body, "42");
  EXPECT_NE(ran_on, main_id);

  Outcome failed = f.call("boom", "{}");
  EXPECT_EQ(failed.status, Outcome::Status::Failed);
  EXPECT_EQ(failed.body, "boom task failed: worker died");
}

TEST(Dispatcher, WriteWithDataInsteadOfContentLeavesTheFileAlone) {
  Fixture f;
  register_commands(f.dispatcher);
  char tmpl[] = "/tmp/dravo-disp-XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "keep", 4), 4);
  ::close(fd);
  std::string args = std::string(R"({"path":")") + tmpl + R"(","data":[1,2]})";
  Outcome o = f.call("write_file", args);
  EXPECT_EQ(o.status, Outcome::Status::BridgeError);
  EXPECT_NE(o.body.find("'content'"), std::string::npos);
  char buf[8] = {};
  fd = ::open(tmpl, O_RDONLY);
  EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
  ::close(fd);
  ::unlink(tmpl);
  EXPECT_STREQ(buf, "keep");
}

}  // namespace
}  // namespace dravo
