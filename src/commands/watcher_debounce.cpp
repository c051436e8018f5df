#include "commands/watcher_debounce.hpp"

#include <algorithm>

namespace dravo {

void Debouncer::touch(const std::string& path, Clock::time_point now) {
  auto [it, inserted] = m_pending.try_emplace(path, Pending{now, now, m_next_order});
  if (inserted) {
    ++m_next_order;
  } else {
    it->second.last = now;
  }
}

void Debouncer::touch_rescan(Clock::time_point now) { touch(std::string(), now); }

std::optional<Debouncer::Clock::time_point> Debouncer::next_due() const {
  std::optional<Clock::time_point> due;
  for (const auto& [path, p] : m_pending) {
    // The earlier of: the end of the current window (a path still changing is reported as
    // continuing), and the end of the quiet time after its last notification (settled).
    Clock::time_point t = std::min(p.first, p.last) + m_quiet;
    if (!due || t < *due) due = t;
  }
  return due;
}

WatchBatch Debouncer::take_ready(Clock::time_point now) {
  struct Ready {
    std::uint64_t order;
    Change change;
  };
  std::vector<Ready> ready;
  WatchBatch batch;
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    Pending& p = it->second;
    if (now - p.last >= m_quiet) {
      if (it->first.empty()) {
        batch.rescanned = true;
      } else {
        ready.push_back({p.order, {it->first, ChangeKind::Settled}});
      }
      it = m_pending.erase(it);
      continue;
    }
    if (now - p.first >= m_quiet) {
      if (!it->first.empty()) ready.push_back({p.order, {it->first, ChangeKind::Continuing}});
      p.first = now;
    }
    ++it;
  }
  std::sort(ready.begin(), ready.end(), [](const Ready& a, const Ready& b) { return a.order < b.order; });
  batch.changes.reserve(ready.size());
  for (Ready& r : ready) batch.changes.push_back(std::move(r.change));
  return batch;
}

}  // namespace dravo
