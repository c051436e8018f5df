// The Linux backend of the vault watcher: one inotify instance with a watch on every folder of
// the tree, read by the watcher's own thread, which also runs the debouncer and hands batches to
// the handler.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>
#include <unordered_map>
#include <vector>

#include "commands/fs_dir.hpp"
#include "commands/fs_files.hpp"
#include "commands/unique_fd.hpp"
#include "commands/watcher.hpp"

namespace dravo {
namespace {

using Clock = Debouncer::Clock;

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

/// Folders that could not be watched during one walk, summed up in one error line.
struct WatchFailures {
  std::size_t count = 0;
  int first_error = 0;
  std::string first_path;

  void add(const std::string& path, int err) {
    if (count++ == 0) {
      first_error = err;
      first_path = path;
    }
  }

  [[nodiscard]] std::string text() const {
    std::string out;
    if (first_error == ENOSPC) {
      out = "inotify watch limit reached (fs.inotify.max_user_watches); ";
    }
    out += std::to_string(count) + (count == 1 ? " folder is" : " folders are") +
           " not watched, the first being '" + first_path + "': " + fs::error_text(first_error);
    return out;
  }
};

class InotifyWatcher final : public VaultWatcher {
 public:
  InotifyWatcher(UniqueFd inotify, UniqueFd wake, BatchHandler handler, WatchOptions options)
      : m_inotify(std::move(inotify)),
        m_wake(std::move(wake)),
        m_handler(std::move(handler)),
        m_debouncer(options.quiet),
        // Paths that settle within one tick of each other arrive together, so a burst of
        // thousands of changes ends in a few batches while a lone save still comes on time.
        m_tick(std::max<std::chrono::milliseconds>(options.quiet / 5, std::chrono::milliseconds(1))) {}

  ~InotifyWatcher() override {
    if (m_thread.joinable()) {
      std::uint64_t one = 1;
      (void)!::write(m_wake.get(), &one, sizeof one);
      m_thread.join();
    }
  }

  std::expected<void, std::string> watch(const std::string& root) override {
    int wd = ::inotify_add_watch(m_inotify.get(), root.c_str(), kFolderEvents);
    if (wd < 0) return std::unexpected(fs::error_text(errno));
    m_root = root;
    m_folders[wd] = root;
    WatchFailures failures;
    add_below(root, false, Clock::now(), failures);
    if (failures.count > 0) m_pending_errors.push_back(failures.text());
    m_thread = std::thread([this] { run(); });
    return {};
  }

 private:
  /// Watches every folder below `dir` (links not followed). With `report`, everything found is
  /// reported as changed: it may have been created before its folder was watched.
  void add_below(const std::string& dir, bool report, Clock::time_point now, WatchFailures& failures) {
    // The vault itself may be reached through a link; nothing below it is. The folder is read
    // whole and closed before going down, so a deep tree never holds one descriptor per level
    // (the watches themselves are named by path, as inotify wants).
    std::vector<fs::Entry> entries;
    {
      fs::DirStream stream(AT_FDCWD, dir.c_str(), dir == m_root);
      if (!stream.ok()) return;
      (void)stream.read_all(entries);
      for (fs::Entry& e : entries) e.type = fs::own_type(stream.fd(), e);
    }
    for (const fs::Entry& e : entries) {
      std::string path = fs::join_path(dir, e.name);
      if (report) m_debouncer.touch(path, now);
      if (e.type != fs::EntryType::Dir) continue;
      int wd = ::inotify_add_watch(m_inotify.get(), path.c_str(), kFolderEvents | IN_DONT_FOLLOW);
      if (wd < 0) {
        failures.add(path, errno);
        continue;
      }
      m_folders[wd] = path;  // a folder renamed within the tree keeps its watch: new path
      add_below(path, report, now, failures);
    }
  }

  void forget_below(const std::string& dir) {
    std::string prefix = dir + "/";
    for (auto it = m_folders.begin(); it != m_folders.end();) {
      if (it->second == dir || it->second.starts_with(prefix)) {
        ::inotify_rm_watch(m_inotify.get(), it->first);
        it = m_folders.erase(it);
      } else {
        ++it;
      }
    }
  }

  void add_folder(const std::string& path, Clock::time_point now, WatchFailures& failures) {
    int wd = ::inotify_add_watch(m_inotify.get(), path.c_str(), kFolderEvents | IN_DONT_FOLLOW);
    if (wd < 0) {
      if (errno != ENOENT && errno != ENOTDIR) failures.add(path, errno);
      return;
    }
    m_folders[wd] = path;
    add_below(path, true, now, failures);
  }

  void rescan(Clock::time_point now, WatchFailures& failures) {
    add_below(m_root, false, now, failures);
    m_debouncer.touch_rescan(now);
  }

  void on_event(const inotify_event& ev, Clock::time_point now, WatchFailures& failures) {
    if (ev.mask & IN_Q_OVERFLOW) {
      rescan(now, failures);
      return;
    }
    auto found = m_folders.find(ev.wd);
    if (found == m_folders.end()) return;  // a folder we stopped watching
    const std::string dir = found->second;
    if (ev.mask & IN_IGNORED) {
      m_folders.erase(found);
      if (dir == m_root) m_debouncer.touch_rescan(now);  // the vault itself is gone
      return;
    }
    if (ev.mask & IN_UNMOUNT) {
      m_debouncer.touch_rescan(now);
      return;
    }
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // Reported by the parent folder already, except for the vault itself.
      if (dir == m_root) m_debouncer.touch(dir, now);
      return;
    }
    std::string path = ev.len > 0 ? fs::join_path(dir, ev.name) : dir;
    m_debouncer.touch(path, now);
    if (!(ev.mask & IN_ISDIR)) return;
    if (ev.mask & IN_MOVED_FROM) forget_below(path);
    if (ev.mask & (IN_CREATE | IN_MOVED_TO)) add_folder(path, now, failures);
  }

  void read_events(WatchFailures& failures) {
    alignas(inotify_event) char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(m_inotify.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // EAGAIN: drained
      Clock::time_point now = Clock::now();
      for (char* p = buf; p < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        on_event(*ev, now, failures);
        p += sizeof(inotify_event) + ev->len;
      }
    }
  }

  int timeout_ms(Clock::time_point now) const {
    auto due = m_debouncer.next_due();
    if (!due) return -1;
    Clock::time_point wake = std::max(*due, m_last_delivery + m_tick);
    if (wake <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
  }

  void run() {
    for (;;) {
      for (std::string& error : m_pending_errors) m_handler(WatchBatch{{}, false, std::move(error)});
      m_pending_errors.clear();

      pollfd fds[2] = {{m_inotify.get(), POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout_ms(Clock::now()));
      if (ready < 0 && errno != EINTR) {
        m_handler(WatchBatch{{}, false, "poll failed: " + fs::error_text(errno)});
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        WatchFailures failures;
        read_events(failures);
        if (failures.count > 0) m_pending_errors.push_back(failures.text());
      }
      Clock::time_point now = Clock::now();
      if (timeout_ms(now) != 0) continue;
      WatchBatch batch = m_debouncer.take_ready(now);
      if (batch.changes.empty() && !batch.rescanned) continue;
      bool settled = batch.rescanned || std::any_of(batch.changes.begin(), batch.changes.end(),
                                                    [](const Change& c) { return c.kind == ChangeKind::Settled; });
      // Only batches that lead to events space the next ones; a continuing report must not
      // hold back the settled one that follows it.
      if (settled) m_last_delivery = now;
      m_handler(batch);
    }
  }

  UniqueFd m_inotify;
  UniqueFd m_wake;
  BatchHandler m_handler;
  Debouncer m_debouncer;
  std::chrono::milliseconds m_tick;
  Clock::time_point m_last_delivery{};
  std::string m_root;
  std::unordered_map<int, std::string> m_folders;  // watch descriptor -> folder path
  std::vector<std::string> m_pending_errors;
  std::thread m_thread;
};

}  // namespace

std::expected<std::unique_ptr<VaultWatcher>, std::string> VaultWatcher::create(BatchHandler handler,
                                                                                WatchOptions options) {
  UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return std::unexpected(fs::error_text(errno));
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake) return std::unexpected(fs::error_text(errno));
  return std::make_unique<InotifyWatcher>(std::move(inotify), std::move(wake), std::move(handler),
                                          options);
}

}  // namespace dravo
