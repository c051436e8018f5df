// The Windows backend of the vault watcher: one ReadDirectoryChangesW request on the vault
// folder, subtree included, kept outstanding by the watcher's own thread, which also runs the
// debouncer and hands batches to the handler. Unlike inotify no folder needs a watch of its own,
// so folders made later are covered at once; a folder moved in from outside is read whole, as
// on Linux, because the system reports only its own name. When the system drops notifications
// (its buffer overflowed) the tree counts as rescanned.

#include "commands/watcher_win.hpp"

#include <windows.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "commands/fs_files.hpp"
#include "platform/win/paths.hpp"

namespace dravo {
namespace {

using Clock = Debouncer::Clock;

constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;
constexpr std::size_t kDefaultBuffer = 64 * 1024;  // the most a request on a network share takes

/// Starts listing `dir`. A folder that has just arrived may still be held by whoever moved it
/// (seen under Wine; a scanner can do the same on Windows): a sharing violation is retried for
/// about a second.
HANDLE find_first(const std::wstring& dir, WIN32_FIND_DATAW& found) {
  for (DWORD delay : {10, 20, 40, 80, 150, 250, 250, 250, 0}) {
    HANDLE find = ::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION || delay == 0) return find;
    ::Sleep(delay);
  }
  return INVALID_HANDLE_VALUE;
}

bool running_under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WinWatcher final : public VaultWatcher {
 public:
  WinWatcher(HANDLE stop, BatchHandler handler, WatchOptions options, std::size_t buffer_bytes)
      : m_stop(stop),
        m_handler(std::move(handler)),
        m_debouncer(options.quiet),
        m_tick(std::max<std::chrono::milliseconds>(options.quiet / 5, std::chrono::milliseconds(1))),
        m_buffer((std::max<std::size_t>(buffer_bytes, sizeof(DWORD)) + sizeof(DWORD) - 1) / sizeof(DWORD)) {}

  ~WinWatcher() override {
    if (m_thread.joinable()) {
      ::SetEvent(m_stop);
      m_thread.join();
    }
    if (m_dir != INVALID_HANDLE_VALUE) ::CloseHandle(m_dir);
    if (m_overlapped.hEvent) ::CloseHandle(m_overlapped.hEvent);
    ::CloseHandle(m_stop);
  }

  std::expected<void, std::string> watch(const std::string& root) override {
    auto wide = win::system_path(root);
    if (!wide) return std::unexpected(fs::error_text(ERROR_INVALID_NAME));
    m_dir = ::CreateFileW(wide->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (m_dir == INVALID_HANDLE_VALUE) return std::unexpected(fs::error_text(static_cast<int>(::GetLastError())));
    m_overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_overlapped.hEvent) return std::unexpected(fs::error_text(static_cast<int>(::GetLastError())));
    m_root = root;
    m_root_wide = *wide;
    // Paths are reported in the spelling the page gave the vault in.
    m_separator = root.find('\\') == std::string::npos && root.find('/') != std::string::npos ? '/' : '\\';
    if (!request()) return std::unexpected(fs::error_text(static_cast<int>(::GetLastError())));
    if (m_under_wine) open_folders_below(m_root_wide);
    m_thread = std::thread([this] { run(); });
    return {};
  }

 private:
  bool request() {
    ::ResetEvent(m_overlapped.hEvent);
    return ::ReadDirectoryChangesW(m_dir, m_buffer.data(), static_cast<DWORD>(m_buffer.size() * sizeof(DWORD)), TRUE,
                                   kNotifyFilter, nullptr, &m_overlapped, nullptr) != FALSE;
  }

  std::string join(std::string_view relative) const {
    std::string path = m_root;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path.push_back(m_separator);
    for (char c : relative) path.push_back(c == '\\' ? m_separator : c);
    return path;
  }

  /// Wine watches the folders of a subtree only once a handle to each has been opened after the
/// request (Windows watches the whole subtree by itself): there every existing folder is opened
/// once, links not followed.
  void open_folders_below(const std::wstring& dir, int depth = 0) {
    if (depth > 256) return;
    WIN32_FIND_DATAW found{};
    HANDLE find = find_first(dir, found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      std::wstring_view name = found.cFileName;
      DWORD a = found.dwFileAttributes;
      if (name == L"." || name == L".." || !win::is_own_folder(a, found.dwReserved0)) continue;
      std::wstring child = dir + L"\\" + std::wstring(name);
      HANDLE h = ::CreateFileW(child.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
      open_folders_below(child, depth + 1);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }

  /// Reports everything below a folder that arrived whole (moved in), links not followed.
  void touch_below(const std::wstring& dir, const std::string& path, Clock::time_point now, int depth = 0) {
    if (depth > 256) return;
    WIN32_FIND_DATAW found{};
    HANDLE find = find_first(dir, found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::string child = path + m_separator + win::narrow(name);
      m_debouncer.touch(child, now);
      DWORD a = found.dwFileAttributes;
      if (win::is_own_folder(a, found.dwReserved0)) {
        touch_below(dir + L"\\" + std::wstring(name), child, now, depth + 1);
      }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
  }

  void on_notifications(DWORD bytes, Clock::time_point now) {
    if (bytes == 0) {
      m_debouncer.touch_rescan(now);  // the system's buffer overflowed: something, somewhere
      return;
    }
    const auto* base = reinterpret_cast<const char*>(m_buffer.data());
    for (std::size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
      std::wstring_view relative(info->FileName, info->FileNameLength / sizeof(wchar_t));
      std::string path = join(win::narrow(relative));
      m_debouncer.touch(path, now);
      if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_RENAMED_NEW_NAME) {
        std::wstring full = m_root_wide + L"\\" + std::wstring(relative);
        DWORD a = ::GetFileAttributesW(full.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && win::is_own_folder(a, win::reparse_tag_of(full))) {
          touch_below(full, path, now);
          m_folder_renamed = m_folder_renamed || info->Action == FILE_ACTION_RENAMED_NEW_NAME;
        }
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
  }

  /// Wine goes on naming the changes below a renamed folder by its old name; a new handle on
  /// the vault, with its folders opened again, makes it learn the new names. What changed in
  /// between counts as a rescan.
  bool reopen(Clock::time_point now) {
    HANDLE fresh = ::CreateFileW(m_root_wide.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) {
      m_debouncer.touch(m_root, now);
      return false;
    }
    ::CloseHandle(std::exchange(m_dir, fresh));
    m_debouncer.touch_rescan(now);
    return true;
  }

  DWORD timeout_ms(Clock::time_point now) const {
    auto due = m_debouncer.next_due();
    if (!due) return INFINITE;
    Clock::time_point wake = std::max(*due, m_last_delivery + m_tick);
    if (wake <= now) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
  }

  /// Collects the finished request and starts the next. False when the vault can no longer be
  /// watched (it was deleted or moved away); the loop then only drains the debouncer.
  bool collect(Clock::time_point now) {
    DWORD bytes = 0;
    if (::GetOverlappedResult(m_dir, &m_overlapped, &bytes, FALSE)) {
      on_notifications(bytes, now);
    } else if (::GetLastError() == ERROR_NOTIFY_ENUM_DIR) {
      m_debouncer.touch_rescan(now);
    } else {
      m_debouncer.touch(m_root, now);  // the vault itself is gone
      return false;
    }
    bool reopened = std::exchange(m_folder_renamed, false) && m_under_wine;
    if (reopened && !reopen(now)) return false;
    if (request()) {
      // As at the start: Wine attaches the folders to the request that is outstanding.
      if (reopened) open_folders_below(m_root_wide);
      return true;
    }
    m_handler(WatchBatch{{}, false, "Watcher stopped for '" + m_root + "': " +
                                        fs::error_text(static_cast<int>(::GetLastError()))});
    m_debouncer.touch(m_root, now);
    return false;
  }

  void run() {
    bool watching = true;
    for (;;) {
      HANDLE waits[2] = {m_stop, m_overlapped.hEvent};
      DWORD got = ::WaitForMultipleObjects(watching ? 2 : 1, waits, FALSE, timeout_ms(Clock::now()));
      if (got == WAIT_OBJECT_0) break;
      if (got == WAIT_OBJECT_0 + 1) watching = collect(Clock::now());
      if (got == WAIT_FAILED) {
        m_handler(WatchBatch{{}, false, "Waiting for changes failed: " +
                                            fs::error_text(static_cast<int>(::GetLastError()))});
        break;
      }
      Clock::time_point now = Clock::now();
      if (timeout_ms(now) != 0) continue;
      WatchBatch batch = m_debouncer.take_ready(now);
      if (batch.changes.empty() && !batch.rescanned) continue;
      bool settled = batch.rescanned || std::any_of(batch.changes.begin(), batch.changes.end(),
                                                    [](const Change& c) { return c.kind == ChangeKind::Settled; });
      // Only batches that lead to events space the next ones (as on Linux).
      if (settled) m_last_delivery = now;
      m_handler(batch);
    }
    if (watching) {
      // The request writes into our buffer until it is cancelled and has finished.
      DWORD bytes = 0;
      ::CancelIoEx(m_dir, &m_overlapped);
      ::GetOverlappedResult(m_dir, &m_overlapped, &bytes, TRUE);
    }
  }

  HANDLE m_stop;
  HANDLE m_dir = INVALID_HANDLE_VALUE;
  OVERLAPPED m_overlapped{};
  BatchHandler m_handler;
  Debouncer m_debouncer;
  std::chrono::milliseconds m_tick;
  Clock::time_point m_last_delivery{};
  std::string m_root;
  std::wstring m_root_wide;
  char m_separator = '\\';
  const bool m_under_wine = running_under_wine();
  bool m_folder_renamed = false;
  std::vector<DWORD> m_buffer;  // DWORD-aligned, as the system requires
  std::thread m_thread;
};

}  // namespace

std::expected<std::unique_ptr<VaultWatcher>, std::string> create_windows_watcher(BatchHandler handler,
                                                                                 WatchOptions options,
                                                                                 std::size_t buffer_bytes) {
  HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop) return std::unexpected(fs::error_text(static_cast<int>(::GetLastError())));
  return std::make_unique<WinWatcher>(stop, std::move(handler), options, buffer_bytes);
}

std::expected<std::unique_ptr<VaultWatcher>, std::string> VaultWatcher::create(BatchHandler handler,
                                                                                WatchOptions options) {
  return create_windows_watcher(std::move(handler), options, kDefaultBuffer);
}

}  // namespace dravo
