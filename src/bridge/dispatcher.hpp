#pragma once
// The command registry and dispatch. A call names a command and passes a JSON object; the
// dispatcher checks the argument keys and types, runs the command on the main thread or on the
// worker pool, and answers exactly once through the reply callback on the main thread.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/executor.hpp"
#include "bridge/json.hpp"
#include "bridge/worker_pool.hpp"

namespace dravo {

struct WatcherState;

/// What a command answers: its result as JSON text, or its message.
using CommandResult = std::expected<std::string, std::string>;

/// `Path` is a JSON string naming a file or folder. The system calls would end such a name at a
/// U+0000 and act on the shorter one, so the bridge refuses a path holding it before any
/// command runs. `Array` takes any JSON array (the empty one too), `Any` any value at all.
enum class ArgType { String, Path, Bool, Bytes, Object, Array, Any };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  /// An optional key may be left out; when present, its value must have the declared type.
  bool optional = false;
};

/// Checks `values` against `specs`: every required key present, every present key of its type.
/// Fails with the first fault, e.g. "missing required key 'path'" or "key 'flag' must be a
/// boolean, not a string". Keys the declaration does not name are let through. Any thread.
[[nodiscard]] std::expected<void, std::string> check_args(const std::vector<ArgSpec>& specs,
                                                          const json::Object& values);

/// Decoded, checked arguments. Accessors assume the key was declared with that type.
class Args {
 public:
  explicit Args(json::Object values) : m_values(std::move(values)) {}
  [[nodiscard]] const std::string& string(std::string_view key) const;
  [[nodiscard]] bool boolean(std::string_view key) const;
  [[nodiscard]] const json::Bytes& bytes(std::string_view key) const;
  /// Moves a byte argument out, to avoid copying large payloads.
  [[nodiscard]] json::Bytes take_bytes(std::string_view key);

 private:
  json::Object m_values;
};

/// Everything a command may reach besides its arguments.
struct CommandContext {
  EventSink& events;
  WatcherState& watcher;
};

using CommandFn = std::function<CommandResult(Args&, CommandContext&)>;

enum class RunsOn { Main, Worker };

struct CommandDef {
  std::string name;
  std::vector<ArgSpec> args;
  RunsOn runs_on = RunsOn::Main;
  CommandFn run;
  /// For worker commands: the message template used when the work itself fails.
  std::string_view task_failed_template;
};

/// How a call ended. `body` is the result JSON for Ok, otherwise a plain message.
struct Outcome {
  enum class Status { Ok, Failed, BridgeError };
  Status status;
  std::string body;
};

class Dispatcher {
 public:
  using Reply = std::function<void(Outcome)>;

  Dispatcher(MainThread& main, CommandContext context, unsigned worker_threads = 4);

  void add(CommandDef def);
  [[nodiscard]] bool has(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> names() const;
  /// The registered command `name`, or nullptr.
  [[nodiscard]] const CommandDef* definition(std::string_view name) const;

  /// Main thread only. Runs a main-thread command before returning; a worker command answers
  /// later through MainThread::post. `reply` is called exactly once, always on the main thread.
  void dispatch(std::string_view name, std::string_view args_json, Reply reply);

  /// Checks and decodes `args_json` for command `def` (exposed for tests).
  [[nodiscard]] static std::expected<Args, std::string> decode(const CommandDef& def,
                                                              std::string_view args_json);

 private:
  MainThread& m_main;
  CommandContext m_context;
  std::unordered_map<std::string, CommandDef> m_commands;
  std::unique_ptr<WorkerPool> m_pool;
};

}  // namespace dravo
