#pragma once
// Facilities the page calls directly (version, key-value store, dialogs, …), apart from the
// vault commands. Each is a name, the keys and types of its JSON argument object, and a handler;
// the registry checks the arguments as the dispatcher checks a command's, so that a handler finds
// every key it declared of the declared type (and every required one). The handler runs on the main thread and answers through `reply`,
// possibly later (a dialog waits for the user).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/dispatcher.hpp"

namespace dravo {

class FacilityRegistry {
 public:
  using Reply = std::function<void(CommandResult)>;
  using Handler = std::function<void(const json::Object& args, std::string_view raw_args, Reply reply)>;

  /// `args` declares every key the handler reads; an empty list, a facility that takes none.
  void add(std::string name, std::vector<ArgSpec> args, Handler handler) {
    m_facilities.insert_or_assign(std::move(name), Facility{std::move(args), std::move(handler)});
  }

  /// Main thread only. Unknown names, malformed JSON, a missing required key or a key of the
  /// wrong type answer an error and the handler does not run.
  void call(std::string_view name, std::string_view raw_args, Reply reply) const {
    auto it = m_facilities.find(std::string(name));
    if (it == m_facilities.end()) {
      reply(std::unexpected("unknown facility '" + std::string(name) + "'"));
      return;
    }
    auto args = json::parse_object(raw_args);
    if (!args) {
      reply(std::unexpected(invalid(name, args.error())));
      return;
    }
    if (auto checked = check_args(it->second.args, *args); !checked) {
      reply(std::unexpected(invalid(name, checked.error())));
      return;
    }
    it->second.handler(*args, raw_args, std::move(reply));
  }

 private:
  struct Facility {
    std::vector<ArgSpec> args;
    Handler handler;
  };

  static std::string invalid(std::string_view name, std::string_view detail) {
    return "invalid args for facility '" + std::string(name) + "': " + std::string(detail);
  }

  std::unordered_map<std::string, Facility> m_facilities;
};

}  // namespace dravo
