// Random input over the bridge, with a fixed seed: request texts (valid, mutated and garbage)
// through the request splitter and every command's argument decoder, and generated calls of
// every command on a small sandbox of awkward files (a FIFO, link loops, hard links, a dangling
// link). Nothing may crash or hang, and every answer must be one of the three shapes: the
// command's result, one of its messages, or the bridge's own error.
// DRAVO_FUZZ_ROUNDS raises the number of rounds for a longer run by hand.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "bridge/dispatcher.hpp"
#include "bridge/envelope.hpp"
#include "bridge/messages.hpp"
#include "commands/registry.hpp"
#include "commands/watcher_state.hpp"
#include "test_support.hpp"
#include "tools/cli_loop.hpp"

namespace dravo {
namespace {

namespace stdfs = std::filesystem;

class NullSink final : public EventSink {
 public:
  void emit(std::string_view, std::string, Done done) override {
    if (done) done(std::nullopt);
  }
};

std::size_t rounds(std::size_t normal) {
  const char* env = std::getenv("DRAVO_FUZZ_ROUNDS");
  return env ? static_cast<std::size_t>(std::strtoull(env, nullptr, 10)) : normal;
}

/// Every message a command may answer with: the fixed templates, matched up to their first
/// placeholder, and the task-failure texts of the search commands.
bool is_message(const std::string& body) {
  static const std::string_view templates[] = {
      msg::read_failed, msg::create_dir_failed, msg::write_failed, msg::file_exists, msg::rename_failed,
      msg::delete_dir_failed, msg::delete_file_failed, msg::create_folder_failed, msg::cannot_read_dir,
      msg::list_vault_task_failed, msg::not_a_directory, msg::list_subdirs_task_failed,
      msg::source_not_directory, msg::create_parent_failed, msg::create_named_dir_failed,
      msg::read_source_dir_failed, msg::read_entry_failed, msg::copy_failed, msg::copy_into_itself,
      msg::copy_task_failed, msg::source_not_file, msg::cannot_determine_name, msg::create_assets_failed,
      msg::copy_image_failed, msg::write_image_failed, msg::create_watcher_failed, msg::watch_path_failed,
      msg::poisoned_lock, "search_vault task failed: {}", "find_bib_files task failed: {}"};
  for (std::string_view t : templates) {
    std::string_view fixed = t.substr(0, t.find("{}"));
    if (fixed.size() == t.size() ? body == t : body.starts_with(fixed)) return true;
  }
  return false;
}

/// The JSON type each command answers with on success.
rapidjson::Type result_type(const std::string& command) {
  if (command == "read_file" || command == "copy_image_to_assets" || command == "save_image_bytes") {
    return rapidjson::kStringType;
  }
  if (command == "read_file_bytes" || command.starts_with("list_") || command == "search_vault" ||
      command == "find_bib_files") {
    return rapidjson::kArrayType;
  }
  return rapidjson::kNullType;
}

/// A small vault of awkward entries, made again every few rounds (the calls change it).
class Sandbox {
 public:
  void reset() {
    std::error_code ec;
    stdfs::remove_all(root(), ec);
    stdfs::remove_all(beside(), ec);
    for (const char* f : {"a.md", "sub/b.md", "sub/deeper/c.md", "refs.bib", "image.png", ".hidden/h.md"}) {
      test::write_text(at(f), std::string("content of ") + f + "\nneedle é 𝄞\n");
    }
    (void)::mkfifo(at("pipe.md").c_str(), 0644);
    (void)::symlink("loop.md", at("loop.md").c_str());
    (void)::symlink("nowhere.md", at("dangling.md").c_str());
    (void)::symlink("sub", at("to-sub").c_str());
    (void)::symlink("..", at("sub/up").c_str());
    (void)::link(at("a.md").c_str(), at("hard.md").c_str());
  }
  [[nodiscard]] std::string root() const { return m_dir / "vault"; }
  /// A folder beside the vault, so that copies have somewhere to go that is not inside it.
  [[nodiscard]] std::string beside() const { return m_dir / "out"; }
  [[nodiscard]] std::string at(std::string_view name) const { return root() + "/" + std::string(name); }

 private:
  test::TempDir m_dir;
};

/// Generates values; every path it makes lies inside the sandbox (no ".." component is ever
/// generated), so the commands cannot touch anything else.
class Gen {
 public:
  Gen(std::uint64_t seed, std::string root, std::string beside)
      : m_rng(seed), m_root(std::move(root)), m_beside(std::move(beside)) {}

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(m_rng() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }

  std::string path() {
    static const char* parts[] = {"a.md", "sub", "b.md", "deeper", "pipe.md", "loop.md", "dangling.md",
                                  "hard.md", "to-sub", "up", "new", "new.md", "x y.md", "é.md", ".hidden",
                                  "assets", "refs.bib", "image.png", ".", "", "NEW.MD"};
    std::string out = chance(15) ? m_beside : m_root;
    for (std::size_t i = chance(50) ? 1 : below(4); i > 0; --i) out += "/" + std::string(parts[below(std::size(parts))]);
    if (chance(8)) out += "/";
    if (chance(5)) out.insert(below(out.size() + 1), 1, '\0');
    return out;
  }

  std::string text() {
    static const char* pieces[] = {"needle", "é", "𝄞", "\n", "\r\n", "\"", "\\", "\t", "{}", "[",
                                   "NEEDLE", "ǅ", "İ", " ", "a", "\x01"};
    std::string out;
    for (std::size_t i = below(12); i > 0; --i) out += pieces[below(std::size(pieces))];
    if (chance(3)) out.push_back('\0');
    return out;
  }

  std::string bytes() {
    std::string out = "[";
    for (std::size_t i = below(20); i > 0; --i) {
      if (out.size() > 1) out += ',';
      out += chance(3) ? (chance(50) ? "256" : "-1") : std::to_string(below(256));
    }
    return out + "]";
  }

  std::string wrong() {
    static const char* values[] = {"null", "0", "-1.5e300", "true", "[]", "{}", "[[1]]", "{\"a\":[1]}"};
    return values[below(std::size(values))];
  }

  std::string value(ArgType type) {
    switch (type) {
      case ArgType::Path: return json::quote(path());
      case ArgType::String: return json::quote(text());
      case ArgType::Bool: return chance(50) ? "true" : "false";
      case ArgType::Bytes: return bytes();
      case ArgType::Object: return "{}";
      case ArgType::Array: return "[]";
      case ArgType::Any: return wrong();
    }
    return "null";
  }

  std::string args(const CommandDef& def) {
    std::string out = "{";
    auto add = [&](std::string_view key, const std::string& v) {
      if (out.size() > 1) out += ',';
      out += json::quote(key) + ":" + v;
    };
    for (const ArgSpec& arg : def.args) {
      unsigned roll = static_cast<unsigned>(below(100));
      if (roll < 6) continue;                        // missing
      add(arg.key, roll < 12 ? wrong() : value(arg.type));
      if (chance(3)) add(arg.key, value(arg.type));  // a later duplicate wins
    }
    if (chance(10)) add("extra", wrong());
    return out + "}";
  }

  // The text as it is, or damaged: bytes flipped, cut short, or nested deeply.
  std::string damage(std::string text) {
    switch (below(5)) {
      case 0: for (std::size_t i = below(4) + 1; i > 0; --i) text[below(text.size())] = static_cast<char>(m_rng()); break;
      case 1: text.resize(below(text.size())); break;
      case 2: {
        std::size_t depth = below(20) == 0 ? 400000 : below(64);
        std::string open(depth, below(2) ? '[' : '{');
        std::size_t at = below(text.size() + 1);
        // Balanced half the time, so that the readers go all the way down and back up.
        if (below(2)) {
          std::string close(depth, open.empty() || open[0] == '[' ? ']' : '}');
          if (!open.empty() && open[0] == '{') {
            open.clear();
            for (std::size_t i = 0; i < depth; ++i) open += "{\"k\":";
            close.insert(0, "1");
          }
          text = "{\"deep\":" + open + close + "," + text.substr(1);
        } else {
          text.insert(at, open);
        }
        break;
      }
      default: break;
    }
    return text;
  }

 private:
  std::mt19937_64 m_rng;
  std::string m_root, m_beside;
};

struct Bridge {
  cli::Loop loop;
  NullSink sink;
  WatcherState watcher;
  Dispatcher dispatcher{loop, {sink, watcher}, 2};

  Bridge() { register_commands(dispatcher); }

  Outcome call(std::string_view name, const std::string& args) {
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

TEST(BridgeFuzz, RequestTextsNeverCrashTheReaders) {
  Bridge bridge;
  Gen gen(0x5eed'0001, "/nonexistent/dravo-fuzz", "/nonexistent/dravo-fuzz-out");
  const std::vector<std::string> names = bridge.dispatcher.names();
  test::HangGuard guard(150);
  for (std::size_t round = 0, n = rounds(3000); round < n; ++round) {
    const CommandDef* def = bridge.dispatcher.definition(names[gen.below(names.size())]);
    std::string args = gen.damage(gen.args(*def));
    std::string text = gen.damage("{\"cmd\":" + json::quote(def->name) + ",\"args\":" + args + "}");
    auto request = json::split_request(text, "cmd");
    if (request) {
      args = std::string(request->args);
    } else {
      EXPECT_FALSE(request.error().empty());
    }
    // Decoding only: a damaged text may name any path, so nothing is run here.
    for (const std::string& name : {def->name, names[gen.below(names.size())], names[gen.below(names.size())]}) {
      auto decoded = Dispatcher::decode(*bridge.dispatcher.definition(name), args);
      if (!decoded) {
        EXPECT_TRUE(decoded.error().starts_with("invalid args for command '" + name + "': "));
      }
    }
  }
}

TEST(BridgeFuzz, EveryCommandAnswersOneOfTheThreeShapes) {
  Bridge bridge;
  Sandbox sandbox;
  sandbox.reset();
  Gen gen(0x5eed'0002, sandbox.root(), sandbox.beside());
  std::vector<std::string> names = bridge.dispatcher.names();
  names.insert(names.end(), {"READ_FILE", "nope", ""});
  std::map<std::string, std::array<int, 3>> seen;  // per command: ok, failed, bridge error
  test::HangGuard guard(150);  // a FIFO waited on, or a walk that never ends, fails the test
  for (std::size_t round = 0, n = rounds(2500); round < n; ++round) {
    if (round % 100 == 99) sandbox.reset();
    const std::string& name = names[gen.below(names.size())];
    const CommandDef* def = bridge.dispatcher.definition(name);
    std::string args = def ? gen.args(*def) : "{}";
    SCOPED_TRACE(name + " " + args);
    Outcome o = bridge.call(name, args);
    switch (o.status) {
      case Outcome::Status::Ok: {
        rapidjson::Document doc;
        doc.Parse(o.body.data(), o.body.size());
        ASSERT_FALSE(doc.HasParseError()) << o.body.substr(0, 200);
        EXPECT_EQ(doc.GetType(), result_type(name)) << o.body.substr(0, 200);
        break;
      }
      case Outcome::Status::Failed:
        EXPECT_TRUE(is_message(o.body)) << o.body;
        break;
      case Outcome::Status::BridgeError:
        EXPECT_TRUE(o.body.starts_with("invalid args for command '" + name + "': ") ||
                    o.body == "unknown command '" + name + "'")
            << o.body;
        break;
    }
    if (def == nullptr) {
      EXPECT_EQ(o.status, Outcome::Status::BridgeError);
    }
    ++seen[name][static_cast<int>(o.status)];
  }
  // The generator must reach every command's own work, not only the bridge's checks.
  for (const std::string& command : bridge.dispatcher.names()) {
    EXPECT_GT(seen[command][0], 0) << command << " never succeeded";
    EXPECT_GT(seen[command][0] + seen[command][1], seen[command][2] / 4) << command;
  }
  EXPECT_EQ(bridge.call("unwatch_vault", "{}").body, "null");
}

}  // namespace
}  // namespace dravo
