/*
 * Runs the command dispatcher end to end on a real event loop. Each test builds a Fixture,
 * registers either the full command set or ad-hoc probe commands, and sends JSON argument text
 * through Fixture::call, which runs the loop until the answer arrives. Together the tests pin
 * several rules: the registered commands match the page's TypeScript command map, arguments are
 * checked against each command's declared keys and types before its handler runs, worker commands
 * run on another thread, and throwing handlers become Failed outcomes while bad calls become
 * BridgeError outcomes.
 */
#include "bridge/dispatcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <thread>

#include "commands/registry.hpp"
#include "commands/watcher_state.hpp"
#include "test_support.hpp"
#include "tools/cli_loop.hpp"

namespace dravo {
namespace {

// Drops every payload and calls the completion at once with an empty optional, so commands that
// emit events finish with no page attached.
class NullSink final : public EventSink {
 public:
  void emit(std::string_view, std::string, Done done) override {
    if (done) done(std::nullopt);
  }
};

// Members are initialized in declaration order, so loop, sink and watcher exist before the
// dispatcher that is built from references to them, and the dispatcher is destroyed first.
struct Fixture {
  cli::Loop loop;
  NullSink sink;
  WatcherState watcher;
  Dispatcher dispatcher{loop, {sink, watcher}, 2};

  // Posts the dispatch onto the loop and spins the loop until the completion has set done, so the
  // by-reference captures of done and result outlive every use inside the callback.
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

// The page's typed command map is the other half of the bridge: every command it declares is
// registered here with the same argument keys, in the same order, of matching types, and no
// command is registered that the page does not declare.
struct DeclaredCommand {
  std::string name;
  std::vector<std::pair<std::string, std::string>> args;  // key, TypeScript type
};

// Reads the page's command map with two regular expressions. The block runs from the interface
// header to the first line starting with a closing brace. Each entry yields a name and the text
// inside its args braces, and each "key: type;" in that text becomes one pair. For example, "foo:
// { args: { path: string; force: boolean };" gives foo with (path, string) and (force, boolean),
// while "Record<string, never>" leaves group 3 empty and so gives no arguments. An unreadable file
// or a missing header gives an empty list, which the caller's size check reports.
std::vector<DeclaredCommand> page_command_map() {
  std::ifstream in(DRAVO_UI_DIR "/src/bridge/commands.ts");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto open = text.find("export interface CommandMap {");
  const auto close = text.find("\n}", open);
  if (open == std::string::npos || close == std::string::npos) return {};
  const std::string map = text.substr(open, close - open);
  std::vector<DeclaredCommand> out;
  static const std::regex entry(R"((\w+): \{\s*args: (\{([^}]*)\}|Record<string, never>);)");
  static const std::regex arg(R"((\w+): ([^;]+?)\s*(;|$))");
  for (std::sregex_iterator it(map.begin(), map.end(), entry), end; it != end; ++it) {
    DeclaredCommand command{(*it)[1].str(), {}};
    const std::string args = (*it)[3].str();
    for (std::sregex_iterator a(args.begin(), args.end(), arg); a != end; ++a) command.args.emplace_back((*a)[1].str(), (*a)[2].str());
    out.push_back(std::move(command));
  }
  return out;
}

// String and Path share "string" because the check compares TypeScript spellings; the trailing "?"
// covers a value outside the enumerators and matches no declared type.
std::string_view type_for(ArgType type) {
  switch (type) {
    case ArgType::String:
    case ArgType::Path:
      return "string";
    case ArgType::Bool:
      return "boolean";
    case ArgType::Bytes:
      return "number[]";
    case ArgType::Object:
      return "Record<string, unknown>";
    case ArgType::Array:
      return "unknown[]";
    case ArgType::Any:
      return "unknown";
  }
  return "?";
}

TEST(Dispatcher, RegistersTheCommandsThePageDeclares) {
  Fixture f;
  register_commands(f.dispatcher);
  const auto declared = page_command_map();
  ASSERT_GE(declared.size(), 10u) << "the page's command map could not be read";
  std::vector<std::string> declared_names;
  for (const auto& command : declared) {
    declared_names.push_back(command.name);
    const CommandDef* def = f.dispatcher.definition(command.name);
    ASSERT_NE(def, nullptr) << command.name << " is declared by the page but not registered";
    std::vector<std::pair<std::string, std::string>> registered;
    for (const auto& arg : def->args) registered.emplace_back(std::string(arg.key), std::string(type_for(arg.type)));
    // Comparing whole vectors of pairs makes order part of the check: the same keys listed in
    // another order fail.
    EXPECT_EQ(registered, command.args) << command.name;
  }
  // The declared names are sorted before comparing, so names() must come back sorted; a command
  // registered but not declared, or declared twice, makes the lists differ.
  std::ranges::sort(declared_names);
  EXPECT_EQ(f.dispatcher.names(), declared_names);
}

TEST(Dispatcher, ChecksArgumentsBeforeTheCommandRuns) {
  Fixture f;
  int runs = 0;
  // The probe echoes what it read as a JSON string: path, then "+" or "-" for the flag, then the
  // byte count. For {"path":"p","flag":true,"data":[1,2,3]} that is "p", "+" and "3", answered as
  // "\"p+3\"".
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
  // An extra key is ignored; the 300 element and a base64 string are both refused with the array
  // message.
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
    // Only Ok cases count, so runs matching this total shows the handler never ran for a refused
    // call.
    if (c.status == Outcome::Status::Ok) ++expected_runs;
  }
  EXPECT_EQ(runs, expected_runs);
}

TEST(Dispatcher, UnknownAndWrongCaseNamesAreBridgeErrors) {
  Fixture f;
  register_commands(f.dispatcher);
  // Lookup is exact: another letter case or a trailing space makes the name unknown.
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
  // ran_on is written on the worker and read here only after call has returned.
  EXPECT_NE(ran_on, main_id);

  Outcome failed = f.call("boom", "{}");
  EXPECT_EQ(failed.status, Outcome::Status::Failed);
  EXPECT_EQ(failed.body, "boom task failed: worker died");
}

// A command that throws, whatever it throws and wherever it runs, is answered as a failure and
// the bridge goes on answering.
TEST(Dispatcher, ThrowingCommandsAreAnsweredAsFailures) {
  Fixture f;
  struct Case {
    const char* name;
    RunsOn runs_on;
    bool standard;
    const char* failed_template;
    const char* answer;
  };
  // Main-thread commands with an empty template answer "internal error in <name>: <message>", and
  // a thrown value that is not a standard exception reads as "unknown failure".
  const Case cases[] = {
      {"main_std", RunsOn::Main, true, "", "internal error in main_std: broken"},
      {"main_other", RunsOn::Main, false, "", "internal error in main_other: unknown failure"},
      {"work_std", RunsOn::Worker, true, "work_std task failed: {}", "work_std task failed: broken"},
      {"work_other", RunsOn::Worker, false, "work_other task failed: {}",
       "work_other task failed: unknown failure"},
  };
  for (const Case& c : cases) {
    const bool standard = c.standard;
    f.dispatcher.add({c.name, {}, c.runs_on,
                      [standard](Args&, CommandContext&) -> CommandResult {
                        if (standard) throw std::runtime_error("broken");
                        throw 7;
                      },
                      c.failed_template});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = f.call(c.name, "{}");
    EXPECT_EQ(o.status, Outcome::Status::Failed);
    EXPECT_EQ(o.body, c.answer);
  }
  // This fixture never called register_commands, so read_file is unknown here; its BridgeError
  // answer shows the bridge still answers after the four throws.
  EXPECT_EQ(f.call("read_file", "{}").status, Outcome::Status::BridgeError);
}

TEST(Dispatcher, WriteWithDataInsteadOfContentLeavesTheFileAlone) {
  Fixture f;
  register_commands(f.dispatcher);
  char tmpl[] = "/tmp/dravo-disp-XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "keep", 4), 4);
  ::close(fd);
  // Extra keys are ignored, so the refusal can only come from the missing 'content' key, and the
  // file must still read "keep".
  std::string args = std::string(R"({"path":")") + tmpl + R"(","data":[1,2]})";
  Outcome o = f.call("write_file", args);
  EXPECT_EQ(o.status, Outcome::Status::BridgeError);
  EXPECT_NE(o.body.find("'content'"), std::string::npos);
  // The zeroed buffer is larger than the four bytes read, so it stays NUL-terminated for
  // EXPECT_STREQ.
  char buf[8] = {};
  fd = ::open(tmpl, O_RDONLY);
  EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
  ::close(fd);
  ::unlink(tmpl);
  EXPECT_STREQ(buf, "keep");
}


// The system calls end a path at U+0000: "victim.md\u0000.bak" would act on victim.md.
TEST(Dispatcher, APathHoldingNulIsRefusedForEveryCommandBeforeItRuns) {
  Fixture f;
  register_commands(f.dispatcher);
  test::TempDir dir;
  const std::string victim = dir / "victim.md";
  test::write_text(victim, "keep");
  auto value = [&](const ArgSpec& arg, bool poisoned) {
    switch (arg.type) {
      // The explicit length keeps the NUL and the suffix after it, which a C-string constructor
      // would drop.
      case ArgType::Path: return json::quote(poisoned ? victim + std::string("\0.bak", 5) : victim);
      case ArgType::String: return json::quote("text");
      case ArgType::Bool: return std::string("true");
      case ArgType::Bytes: return std::string("[1,2]");
      case ArgType::Object: return std::string("{}");
      case ArgType::Array: return std::string("[]");
      case ArgType::Any: return std::string("null");
    }
    return std::string("null");
  };
  int checked = 0;
  for (const std::string& name : f.dispatcher.names()) {
    const CommandDef* def = f.dispatcher.definition(name);
    ASSERT_NE(def, nullptr);
    // One call per Path argument, with only that one poisoned and the rest valid, so the refusal
    // is pinned to the right key; &arg == &poisoned picks it by address.
    for (const ArgSpec& poisoned : def->args) {
      if (poisoned.type != ArgType::Path) continue;
      std::string args = "{";
      for (const ArgSpec& arg : def->args) {
        if (args.size() > 1) args += ',';
        args += json::quote(arg.key) + ":" + value(arg, &arg == &poisoned);
      }
      args += "}";
      SCOPED_TRACE(name + " " + args);
      // Confirms json::quote wrote the NUL as an escape, so it reaches the dispatcher inside the
      // JSON text.
      ASSERT_NE(args.find("\\u0000"), std::string::npos);
      Outcome o = f.call(name, args);
      EXPECT_EQ(o.status, Outcome::Status::BridgeError);
      EXPECT_NE(o.body.find("key '" + std::string(poisoned.key) + "' holds a NUL character"), std::string::npos)
          << o.body;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 20) << "every path argument of the seventeen commands";
  EXPECT_EQ(test::read_text(victim), "keep");
  // Only the victim remains: no command created a file under either name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

  // Text that is not a path may hold it.
  Outcome text = f.call("write_file", "{\"path\":" + json::quote(victim) + R"(,"content":"a\u0000b"})");
  // content is not a Path argument, so its NUL passes and is written, giving the bytes a, NUL, b.
  EXPECT_EQ(text.status, Outcome::Status::Ok) << text.body;
  EXPECT_EQ(test::read_text(victim), std::string("a\0b", 3));
}

}  // namespace
}  // namespace dravo
