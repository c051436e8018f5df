#pragma once
// The shell's one piece of shared state: the optional vault watcher behind a lock.

#include <chrono>
#include <memory>
#include <mutex>

namespace dravo {

class VaultWatcher;

struct WatcherState {
  std::mutex lock;
  std::shared_ptr<VaultWatcher> watcher;
  /// Set when a holder of the lock failed half way; every later use of the state is refused.
  bool poisoned = false;
  /// The quiet time of new watchers. Tests shorten it.
  std::chrono::milliseconds quiet{500};
};

}  // namespace dravo
