// The vault watcher: the debouncer on a simulated clock, the batch handler, the mount test, and
// the inotify watcher and its commands on real temporary folders.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "commands/unique_fd.hpp"
#include "commands/watcher.hpp"
#include "commands/watcher_state.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using dravo::Change;
using dravo::ChangeKind;
using dravo::WatchBatch;
using dravo::test::TempDir;
using dravo::test::write_text;
namespace stdfs = std::filesystem;
using Clock = dravo::Debouncer::Clock;

// ---- debouncer, on a clock of our own ----

std::vector<std::pair<std::string, ChangeKind>> pairs(const WatchBatch& b) {
  std::vector<std::pair<std::string, ChangeKind>> out;
  for (const Change& c : b.changes) out.emplace_back(c.path, c.kind);
  return out;
}

TEST(Debouncer, SettlesEachPathAfterItsQuietTime) {
  dravo::Debouncer d(500ms);
  Clock::time_point t0{};
  d.touch("/v/a", t0);
  d.touch("/v/b", t0 + 100ms);
  d.touch("/v/a", t0 + 50ms);
  EXPECT_EQ(d.next_due(), t0 + 500ms);
  EXPECT_TRUE(pairs(d.take_ready(t0 + 499ms)).empty());
  // a was first touched at 0 and last at 50: at 500 it is still changing, at 550 it is settled.
  EXPECT_EQ(pairs(d.take_ready(t0 + 550ms)), (decltype(pairs({})){{"/v/a", ChangeKind::Settled}}));
  EXPECT_EQ(pairs(d.take_ready(t0 + 600ms)), (decltype(pairs({})){{"/v/b", ChangeKind::Settled}}));
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(d.next_due());
}

TEST(Debouncer, AContinuousWriterIsContinuingUntilItStops) {
  dravo::Debouncer d(500ms);
  Clock::time_point t0{};
  std::vector<std::pair<int, ChangeKind>> seen;
  for (int ms = 0; ms <= 3000; ms += 10) {
    if (ms <= 2000) d.touch("/v/log.md", t0 + std::chrono::milliseconds(ms));
    for (auto& [path, kind] : pairs(d.take_ready(t0 + std::chrono::milliseconds(ms)))) seen.emplace_back(ms, kind);
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), std::make_pair(2500, ChangeKind::Settled));
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_EQ(seen[i].second, ChangeKind::Continuing) << seen[i].first;
  EXPECT_EQ(seen.front().first, 500);
}

TEST(Debouncer, AQuickSeriesOfWritesSettlesOnTimeAfterAContinuingReport) {
  dravo::Debouncer d(500ms);
  Clock::time_point t0{};
  for (auto ms : {0ms, 1ms, 2ms}) d.touch("/v/a.md", t0 + ms);
  EXPECT_EQ(pairs(d.take_ready(t0 + 500ms)), (decltype(pairs({})){{"/v/a.md", ChangeKind::Continuing}}));
  EXPECT_EQ(d.next_due(), t0 + 502ms);
  EXPECT_EQ(pairs(d.take_ready(t0 + 502ms)), (decltype(pairs({})){{"/v/a.md", ChangeKind::Settled}}));
}

TEST(Debouncer, BatchesKeepFirstTouchOrderAndCarryRescans) {
  dravo::Debouncer d(100ms);
  Clock::time_point t0{};
  for (const char* p : {"/v/c", "/v/a", "/v/b", "/v/a"}) d.touch(p, t0);
  d.touch_rescan(t0);
  WatchBatch b = d.take_ready(t0 + 100ms);
  EXPECT_TRUE(b.rescanned);
  EXPECT_EQ(pairs(b), (decltype(pairs({})){{"/v/c", ChangeKind::Settled}, {"/v/a", ChangeKind::Settled},
                                           {"/v/b", ChangeKind::Settled}}));
}

// ---- batch handler ----

class RecordingSink final : public dravo::EventSink {
 public:
  void emit(std::string_view event, std::string payload, Done done) override {
    {
      std::lock_guard lock(m_mutex);
      m_events.emplace_back(std::string(event), std::move(payload));
    }
    m_changed.notify_all();
    if (done) done(std::nullopt);
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  /// Waits up to `limit` for `done(events)`.
  bool wait(const std::function<bool(const std::vector<std::pair<std::string, std::string>>&)>& done,
            std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return done(m_events); });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::pair<std::string, std::string>> m_events;
};

TEST(HandleBatch, EmitsTreeThenBibThenMarkdownForSettledPaths) {
  using Events = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    WatchBatch batch;
    Events expected;
  };
  const Case cases[] = {
      {"one saved note", {{{"/v/a.md", ChangeKind::Settled}}}, {{"vault-changed", "null"}, {"md-changed", R"(["/v/a.md"])"}}},
      {"extensions in any case, batch order",
       {{{"/v/b.MD", ChangeKind::Settled}, {"/v/refs.BIB", ChangeKind::Settled}, {"/v/x.png", ChangeKind::Settled},
         {"/v/a.md", ChangeKind::Settled}, {"/v/.md", ChangeKind::Settled}, {"/v/c.md", ChangeKind::Continuing}}},
       {{"vault-changed", "null"}, {"bib-changed", R"(["/v/refs.BIB"])"}, {"md-changed", R"(["/v/b.MD","/v/a.md"])"}}},
      {"an image", {{{"/v/assets/p.png", ChangeKind::Settled}}}, {{"vault-changed", "null"}}},
      {"a dotted folder name is not an extension", {{{"/v/x.md/file", ChangeKind::Settled}}}, {{"vault-changed", "null"}}},
      {"still being written", {{{"/v/a.md", ChangeKind::Continuing}}}, {}},
      {"a rescan", {{}, true}, {{"vault-changed", "null"}}},
      {"an error", {{}, false, "boom"}, {}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    dravo::handle_batch(c.batch, sink);
    EXPECT_EQ(sink.events(), c.expected) << c.what;
  }
}

TEST(VirtualMounts, GvfsAndFuseMountsAreNotWatched) {
  const std::string mounts =
      "/dev/vda / ext4 rw 0 0\n"
      "gvfsd-fuse /run/user/1000/doc fuse.portal rw 0 0\n"
      "sshfs#h: /mnt/remote fuse.sshfs rw 0 0\n"
      "x /mnt/plain fuse rw 0 0\n"
      "z /mnt/disk ext4 rw 0 0\n"
      "y /mnt/gv gvfsd-fuse rw 0 0\n"
      "short\n";
  const std::pair<const char*, bool> cases[] = {
      {"/home/u/vault", false},
      {"/run/user/1000/gvfs/smb-share/vault", true},
      {"/run/user/1000/doc/x", true},
      {"/mnt/remote/vault", true},
      {"/mnt/remotely", true},  // a plain prefix test
      {"/mnt/plain/v", true},   // "fuse" is long enough
      {"/mnt/disk/v", false},
      {"/mnt/gv/v", true},
  };
  for (auto [path, skipped] : cases) EXPECT_EQ(dravo::is_virtual_mount(path, mounts), skipped) << path;
  EXPECT_FALSE(dravo::is_virtual_mount("/mnt/remote/vault", std::nullopt));
}

// ---- the inotify watcher, with a short quiet time ----

class Collected {
 public:
  dravo::BatchHandler handler() {
    return [this](const WatchBatch& b) {
      if (m_gate) m_gate();
      std::lock_guard lock(m_mutex);
      m_batches.push_back(b);
      m_changed.notify_all();
    };
  }
  void set_gate(std::function<void()> gate) { m_gate = std::move(gate); }
  std::set<std::string> settled() {
    std::lock_guard lock(m_mutex);
    return settled_locked();
  }
  bool wait_settled(const std::set<std::string>& paths, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
      auto s = settled_locked();
      return std::all_of(paths.begin(), paths.end(), [&](const std::string& p) { return s.contains(p); });
    });
  }
  bool wait_for(const std::function<bool(const std::vector<WatchBatch>&)>& done, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return done(m_batches); });
  }
  std::vector<WatchBatch> batches() {
    std::lock_guard lock(m_mutex);
    return m_batches;
  }

 private:
  std::set<std::string> settled_locked() const {
    std::set<std::string> out;
    for (const auto& b : m_batches) {
      for (const auto& c : b.changes) {
        if (c.kind == ChangeKind::Settled) out.insert(c.path);
      }
    }
    return out;
  }
  std::function<void()> m_gate;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<WatchBatch> m_batches;
};

std::unique_ptr<dravo::VaultWatcher> start(Collected& c, const std::string& root,
                                           std::chrono::milliseconds quiet = 100ms) {
  auto w = dravo::VaultWatcher::create(c.handler(), {quiet});
  EXPECT_TRUE(w);
  auto ok = (*w)->watch(root);
  EXPECT_TRUE(ok) << ok.error();
  return std::move(*w);
}

TEST(InotifyWatcher, ReportsSavesAndBothSidesOfARename) {
  TempDir v;
  write_text(v / "sub/a.md", "old");
  Collected c;
  auto w = start(c, v.path());
  write_text(v / "sub/a.md", "new");
  ASSERT_TRUE(c.wait_settled({v / "sub/a.md"}));
  stdfs::rename(v / "sub/a.md", v / "sub/b.md");
  EXPECT_TRUE(c.wait_settled({v / "sub/b.md"}));
  auto last = c.batches().back();
  std::set<std::string> in_last;
  for (const auto& ch : last.changes) in_last.insert(ch.path);
  EXPECT_TRUE(in_last.contains(v / "sub/a.md") && in_last.contains(v / "sub/b.md"));
}

TEST(InotifyWatcher, WatchesATreeDeeperThanTheLimitOfOpenFiles) {
  TempDir v;
  const std::string deepest = dravo::test::make_deep_tree(v.path(), 1100, "d", {{"note.md", "old"}});
  dravo::test::OpenFileLimit limit(1024);
  Collected c;
  auto w = start(c, v.path());
  write_text(deepest + "/note.md", "new");
  EXPECT_TRUE(c.wait_settled({deepest + "/note.md"}, 60s));
}

TEST(InotifyWatcher, AVaultReachedThroughALinkIsWatchedBelowToo) {
  TempDir t;
  stdfs::create_directories(t / "real/sub");
  stdfs::create_directory_symlink(t / "real", t / "vault");
  Collected c;
  auto w = start(c, t / "vault");
  write_text(t / "real/sub/n.md", "x");
  EXPECT_TRUE(c.wait_settled({t / "vault/sub/n.md"}));
}

TEST(InotifyWatcher, NewFoldersAreWatchedWithWhatIsAlreadyInThem) {
  TempDir v, outside;
  Collected c;
  auto w = start(c, v.path());
  stdfs::create_directories(v / "a/b/c");
  write_text(v / "a/b/c/early.md", "x");
  EXPECT_TRUE(c.wait_settled({v / "a", v / "a/b/c/early.md"}));
  write_text(v / "a/b/c/later.md", "x");
  EXPECT_TRUE(c.wait_settled({v / "a/b/c/later.md"}));

  // A folder moved in from outside, and a folder renamed inside, report under their new paths.
  write_text(outside / "moved/in/n.md", "x");
  stdfs::rename(outside / "moved", v / "moved");
  EXPECT_TRUE(c.wait_settled({v / "moved/in/n.md"}));
  stdfs::rename(v / "a", v / "renamed");
  write_text(v / "renamed/b/c/after.md", "x");
  EXPECT_TRUE(c.wait_settled({v / "renamed/b/c/after.md"}));
  EXPECT_FALSE(c.settled().contains(v / "a/b/c/after.md"));
}

TEST(InotifyWatcher, AContinuousWriterSettlesOnlyAfterItStops) {
  TempDir v;
  Collected c;
  constexpr auto quiet = 250ms;
  auto w = start(c, v.path(), quiet);
  const std::string path = v / "log.md";
  auto stop_writing = Clock::now() + 1200ms;
  auto last_write = Clock::now();
  bool writer_paused = false;  // a loaded machine may stall us longer than the quiet time
  while (Clock::now() < stop_writing) {
    write_text(path, "line");
    auto now = Clock::now();
    writer_paused = writer_paused || now - last_write >= quiet;
    last_write = now;
    if (!writer_paused) {
      ASSERT_FALSE(c.settled().contains(path));
    }
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(c.wait_settled({path}));
  bool continuing = false;
  for (const auto& b : c.batches()) {
    for (const auto& ch : b.changes) continuing = continuing || (ch.path == path && ch.kind == ChangeKind::Continuing);
  }
  EXPECT_TRUE(continuing || writer_paused);
}

TEST(InotifyWatcher, AQueueOverflowLeadsToARescan) {
  TempDir v;
  Collected c;
  std::mutex gate;
  std::unique_lock hold(gate);
  bool first = true;
  // The first batch holds the watcher's thread while the kernel queue overflows.
  c.set_gate([&] {
    if (std::exchange(first, false)) std::lock_guard wait(gate);
  });
  auto w = start(c, v.path(), 20ms);
  write_text(v / "start.md", "x");
  std::this_thread::sleep_for(150ms);  // the first batch is now waiting at the gate
  long max_events = 16384;
  if (auto text = dravo::test::read_text("/proc/sys/fs/inotify/max_queued_events"); !text.empty()) {
    max_events = std::stol(text);
  }
  {
    // Alternating files: the kernel merges only identical consecutive events.
    dravo::UniqueFd a(::open((v / "a.txt").c_str(), O_WRONLY | O_CREAT, 0644));
    dravo::UniqueFd b(::open((v / "b.txt").c_str(), O_WRONLY | O_CREAT, 0644));
    for (long i = 0; i < max_events + 100; ++i) ASSERT_EQ(::write((i % 2 ? a : b).get(), "x", 1), 1);
  }
  stdfs::create_directories(v / "made/while/lost");
  hold.unlock();
  EXPECT_TRUE(c.wait_for([](const std::vector<WatchBatch>& bs) {
    return std::any_of(bs.begin(), bs.end(), [](const WatchBatch& b) { return b.rescanned; });
  }));
  // Folders made while notifications were lost are watched after the rescan.
  write_text(v / "made/while/lost/n.md", "x");
  EXPECT_TRUE(c.wait_settled({v / "made/while/lost/n.md"}));
}

// ---- the commands ----

TEST(WatchVault, ASaveGivesTreeThenMarkdownAfterHalfASecond) {
  TempDir v;
  RecordingSink sink;
  dravo::WatcherState state;  // the real quiet time
  ASSERT_TRUE(dravo::watch_vault(state, sink, v.path()));
  auto written = Clock::now();
  write_text(v / "note.md", "hello");
  ASSERT_TRUE(sink.wait([](auto& e) { return e.size() >= 2; }));
  auto delay = Clock::now() - written;
  EXPECT_GE(delay, 500ms);
  EXPECT_LT(delay, 1500ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sink.events(), (std::vector<std::pair<std::string, std::string>>{
                               {"vault-changed", "null"}, {"md-changed", "[\"" + v / "note.md" + "\"]"}}));
  EXPECT_TRUE(dravo::unwatch_vault(state));
  EXPECT_FALSE(state.watcher);
  EXPECT_TRUE(dravo::unwatch_vault(state));  // nothing watched: still fine
}

TEST(WatchVault, BibInAnyCaseAndHiddenFolders) {
  TempDir v;
  RecordingSink sink;
  dravo::WatcherState state;
  state.quiet = 50ms;
  ASSERT_TRUE(dravo::watch_vault(state, sink, v.path()));
  write_text(v / "refs.BIB", "@misc{a,}");
  ASSERT_TRUE(sink.wait([](auto& e) { return e.size() >= 2; }));
  EXPECT_EQ(sink.events()[1], std::make_pair(std::string("bib-changed"), "[\"" + v / "refs.BIB" + "\"]"));
  stdfs::create_directories(v / ".git");
  ASSERT_TRUE(sink.wait([](auto& e) { return e.size() >= 3; }));
  EXPECT_EQ(sink.events()[2].first, "vault-changed");
}

TEST(WatchVault, AMissingFolderLeavesNoWatcherAndReplacingKeepsOne) {
  TempDir v, other;
  RecordingSink sink;
  dravo::WatcherState state;
  state.quiet = 50ms;
  ASSERT_TRUE(dravo::watch_vault(state, sink, v.path()));
  ASSERT_TRUE(dravo::watch_vault(state, sink, v.path()));
  write_text(v / "once.md", "x");
  ASSERT_TRUE(sink.wait([](auto& e) { return e.size() >= 2; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink.events().size(), 2u) << "a second watcher would report the change twice";

  auto missing = dravo::watch_vault(state, sink, v / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to watch path '" + v / "missing" + "': ")) << missing.error();
  EXPECT_FALSE(state.watcher);
  write_text(v / "unwatched.md", "x");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink.events().size(), 2u);
}

TEST(WatchVault, APoisonedStateIsRefused) {
  RecordingSink sink;
  dravo::WatcherState state;
  state.poisoned = true;
  EXPECT_EQ(dravo::watch_vault(state, sink, "/tmp").error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(dravo::unwatch_vault(state).error(), "poisoned lock: another task failed inside");
}

}  // namespace
