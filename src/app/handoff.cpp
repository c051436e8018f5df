#include "app/handoff.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "bridge/json.hpp"

namespace dravo {

std::optional<std::string> handoff_path(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  const std::string& first = args[1];
  if (!first.ends_with(".md")) return std::nullopt;
  struct stat st {};
  if (::stat(first.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return first;
}

void start_handoff(EventSink& events, std::string path, int delay_ms) {
  std::thread([&events, path = std::move(path), delay_ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    auto outcome = std::make_shared<std::promise<std::optional<std::string>>>();
    auto result = outcome->get_future();
    events.emit("open-file", json::quote(path), [outcome](std::optional<std::string> error) {
      outcome->set_value(std::move(error));
    });
    // The emission completes on the main thread; wait for its verdict so this thread reports it.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return;
    if (auto error = result.get()) {
      std::fprintf(stderr, "Failed to emit open-file event: %s\n", error->c_str());
    }
  }).detach();
}

}  // namespace dravo
