#pragma once
// The watcher's debouncer: raw notifications per path go in, batches of quiet paths come out.
// A path is settled once it has been quiet for the quiet time; a path that keeps changing for
// longer than that is reported as continuing (again every quiet time) until it settles.
// Portable and clock-free: the caller passes the time, so tests drive it deterministically.
// Not thread-safe; the watcher's own thread owns it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravo {

enum class ChangeKind { Settled, Continuing };

struct Change {
  std::string path;
  ChangeKind kind;
};

/// One delivery of the watcher: the paths that became ready at the same moment, or an error.
struct WatchBatch {
  std::vector<Change> changes;
  /// Notifications were lost (queue overflow, a lost watch) and the tree was re-read: something
  /// changed somewhere, even when no path says what.
  bool rescanned = false;
  std::optional<std::string> error;
};

class Debouncer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Debouncer(std::chrono::milliseconds quiet) : m_quiet(quiet) {}

  /// Something happened at `path`.
  void touch(const std::string& path, Clock::time_point now);
  /// Notifications were lost; delivered, once quiet, as a batch with `rescanned` set.
  void touch_rescan(Clock::time_point now);

  [[nodiscard]] bool empty() const { return m_pending.empty(); }
  /// The earliest moment at which take_ready() can return something; nullopt when idle.
  [[nodiscard]] std::optional<Clock::time_point> next_due() const;
  /// Removes and returns the settled paths, and reports the continuing ones, in the order in
  /// which they were first touched.
  [[nodiscard]] WatchBatch take_ready(Clock::time_point now);

  [[nodiscard]] std::chrono::milliseconds quiet() const { return m_quiet; }

 private:
  struct Pending {
    Clock::time_point first;  // start of the current quiet-time window
    Clock::time_point last;   // latest notification
    std::uint64_t order;
  };

  std::chrono::milliseconds m_quiet;
  std::unordered_map<std::string, Pending> m_pending;  // "" stands for a rescan
  std::uint64_t m_next_order = 0;
};

}  // namespace dravo
