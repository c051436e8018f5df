#pragma once
// The shell's one piece of shared state: the optional vault watcher behind a lock.

#include <memory>
#include <mutex>

namespace dravo {

class VaultWatcher;

struct WatcherState {
  std::mutex lock;
  std::shared_ptr<VaultWatcher> watcher;
};

}  // namespace dravo
