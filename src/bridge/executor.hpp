#pragma once
// How the portable core reaches the thread that owns the window (or the command-line loop) and
// how it pushes events to the page. Implemented by the platform layer and by dravo-invoke.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravo {

class MainThread {
 public:
  virtual ~MainThread() = default;
  /// Queues `fn` to run on the main thread. Safe to call from any thread.
  virtual void post(std::function<void()> fn) = 0;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  /// Called once an emission is done: std::nullopt on success, else the error's text.
  using Done = std::function<void(std::optional<std::string> error)>;
  /// Sends `event` with a JSON payload to every listener of the page. Safe to call from any
  /// thread; it never blocks on the page. `done`, when given, may run on any thread.
  virtual void emit(std::string_view event, std::string payload_json, Done done = {}) = 0;
};

}  // namespace dravo
