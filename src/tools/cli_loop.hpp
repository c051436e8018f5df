#pragma once
// A main thread for the command-line twin of the bridge: a queue of jobs that the program's
// main() drains, and an event sink that prints each event as one JSON line.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

#include "bridge/executor.hpp"
#include "bridge/json.hpp"

namespace dravo::cli {

class Loop final : public MainThread {
 public:
  void post(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_mutex);
      m_jobs.push_back(std::move(fn));
    }
    m_wake.notify_one();
  }

  /// Runs jobs until `done()` is true after a job.
  void run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_jobs.empty(); });
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      job();
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
};

class PrintingSink final : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json, Done done) override {
    std::string line = "{\"event\":";
    json::append_string(line, event);
    line += ",\"payload\":";
    line += payload_json;
    line += "}\n";
    {
      std::lock_guard lock(m_mutex);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
    }
    if (done) done(std::nullopt);
  }

 private:
  std::mutex m_mutex;
};

}  // namespace dravo::cli
