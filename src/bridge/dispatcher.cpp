#include "bridge/dispatcher.hpp"

#include <algorithm>
#include <exception>

#include "bridge/messages.hpp"

namespace dravo {
namespace {

bool has_type(ArgType type, json::Kind kind) {
  switch (type) {
    case ArgType::String:
    case ArgType::Path: return kind == json::Kind::String;
    case ArgType::Bool: return kind == json::Kind::Bool;
    case ArgType::Bytes: return kind == json::Kind::ByteArray;
    case ArgType::Object: return kind == json::Kind::Object;
    // The decoder knows arrays of small integers (and the empty array) as byte arrays.
    case ArgType::Array: return kind == json::Kind::Array || kind == json::Kind::ByteArray;
    case ArgType::Any: return true;
  }
  return false;
}

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::String: return "a string";
    case ArgType::Path: return "a string";
    case ArgType::Bool: return "a boolean";
    case ArgType::Bytes: return "an array of integers 0-255";
    case ArgType::Object: return "an object";
    case ArgType::Array: return "an array";
    case ArgType::Any: return "a value";
  }
  return "?";
}

std::string bridge_error(std::string_view command, std::string_view detail) {
  return "invalid args for command '" + std::string(command) + "': " + std::string(detail);
}

}  // namespace

const std::string& Args::string(std::string_view key) const { return m_values.find(key)->second.text; }
bool Args::boolean(std::string_view key) const { return m_values.find(key)->second.boolean; }
const json::Bytes& Args::bytes(std::string_view key) const { return m_values.find(key)->second.bytes; }
json::Bytes Args::take_bytes(std::string_view key) { return std::move(m_values.find(key)->second.bytes); }

Dispatcher::Dispatcher(MainThread& main, CommandContext context, unsigned worker_threads)
    : m_main(main), m_context(context), m_pool(std::make_unique<WorkerPool>(worker_threads)) {}

void Dispatcher::add(CommandDef def) {
  std::string name = def.name;
  m_commands.insert_or_assign(std::move(name), std::move(def));
}

bool Dispatcher::has(std::string_view name) const { return m_commands.contains(std::string(name)); }

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  for (const auto& [name, def] : m_commands) out.push_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

const CommandDef* Dispatcher::definition(std::string_view name) const {
  auto found = m_commands.find(std::string(name));
  return found == m_commands.end() ? nullptr : &found->second;
}

std::expected<void, std::string> check_args(const std::vector<ArgSpec>& specs, const json::Object& values) {
  for (const ArgSpec& arg : specs) {
    auto it = values.find(arg.key);
    if (it == values.end()) {
      if (arg.optional) continue;
      return std::unexpected("missing required key '" + std::string(arg.key) + "'");
    }
    if (!has_type(arg.type, it->second.kind)) {
      return std::unexpected("key '" + std::string(arg.key) + "' must be " + std::string(type_name(arg.type)) +
                             ", not " + std::string(json::kind_name(it->second.kind)));
    }
    if (arg.type == ArgType::Path && it->second.text.find('\0') != std::string::npos) {
      return std::unexpected("key '" + std::string(arg.key) +
                             "' holds a NUL character (U+0000), which no path may contain");
    }
  }
  return {};
}

std::expected<Args, std::string> Dispatcher::decode(const CommandDef& def, std::string_view args_json) {
  auto parsed = json::parse_object(args_json);
  if (!parsed) return std::unexpected(bridge_error(def.name, parsed.error()));
  if (auto checked = check_args(def.args, *parsed); !checked) {
    return std::unexpected(bridge_error(def.name, checked.error()));
  }
  return Args(std::move(*parsed));
}

void Dispatcher::dispatch(std::string_view name, std::string_view args_json, Reply reply) {
  auto found = m_commands.find(std::string(name));
  if (found == m_commands.end()) {
    reply({Outcome::Status::BridgeError, "unknown command '" + std::string(name) + "'"});
    return;
  }
  const CommandDef& def = found->second;
  auto args = decode(def, args_json);
  if (!args) {
    reply({Outcome::Status::BridgeError, args.error()});
    return;
  }
  auto to_outcome = [](CommandResult r) {
    return r ? Outcome{Outcome::Status::Ok, std::move(*r)}
             : Outcome{Outcome::Status::Failed, std::move(r.error())};
  };
  if (def.runs_on == RunsOn::Main) {
    CommandResult result;
    try {
      result = def.run(*args, m_context);
    } catch (const std::exception& e) {
      // Commands report failures as values; an exception here is a defect, not a message. It is
      // answered all the same: nothing may escape into the event loop's callback.
      result = std::unexpected(std::string("internal error in ") + def.name + ": " + e.what());
    } catch (...) {
      result = std::unexpected(std::string("internal error in ") + def.name + ": unknown failure");
    }
    reply(to_outcome(std::move(result)));
    return;
  }
  auto shared_args = std::make_shared<Args>(std::move(*args));
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  m_pool->submit([this, &def, shared_args, shared_reply, to_outcome] {
    CommandResult result;
    try {
      result = def.run(*shared_args, m_context);
    } catch (const std::exception& e) {
      result = std::unexpected(msg::format_message(def.task_failed_template, {e.what()}));
    } catch (...) {
      result = std::unexpected(msg::format_message(def.task_failed_template, {"unknown failure"}));
    }
    m_main.post([shared_reply, outcome = to_outcome(std::move(result))]() mutable {
      (*shared_reply)(std::move(outcome));
    });
  });
}

}  // namespace dravo
