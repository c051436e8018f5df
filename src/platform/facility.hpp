#pragma once
// Facilities the page calls directly (version, key-value store, dialogs, …), apart from the
// vault commands. Each is a name and a handler over a JSON argument object; the handler runs on
// the main thread and answers through `reply`, possibly later (a dialog waits for the user).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/dispatcher.hpp"

namespace dravo {

class FacilityRegistry {
 public:
  using Reply = std::function<void(CommandResult)>;
  using Handler = std::function<void(const json::Object& args, std::string_view raw_args, Reply reply)>;

  void add(std::string name, Handler handler) { m_handlers.insert_or_assign(std::move(name), std::move(handler)); }

  /// Main thread only. Unknown names answer an error.
  void call(std::string_view name, std::string_view raw_args, Reply reply) const {
    auto it = m_handlers.find(std::string(name));
    if (it == m_handlers.end()) {
      reply(std::unexpected("unknown facility '" + std::string(name) + "'"));
      return;
    }
    auto args = json::parse_object(raw_args);
    if (!args) {
      reply(std::unexpected("invalid args for facility '" + std::string(name) + "': " + args.error()));
      return;
    }
    it->second(*args, raw_args, std::move(reply));
  }

 private:
  std::unordered_map<std::string, Handler> m_handlers;
};

}  // namespace dravo
