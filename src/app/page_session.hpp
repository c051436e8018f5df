#pragma once
// The window's dealings with its page that no toolkit decides: events wait until the page's
// bridge says it listens, and a close asks the page to write what is unsaved first. Each window
// backend (GTK + WebKitGTK here; Win32 + WebView2, see docs/windows.md) owns one session and
// lends it the four things only the backend can do (PageSession::Window). Portable; no GTK.
//
// Main thread only, both ways: the backend calls in on its UI thread, and the session calls the
// backend back on the same thread, sometimes from inside a call (a close reports
// window_closed() before close_window() returns on GTK; a session copes with that).

#include <cstddef>
#include <deque>
#include <string>

#include "bridge/executor.hpp"

namespace dravo {

class PageSession {
 public:
  using Done = EventSink::Done;

  /// What the session asks of the window that owns it.
  class Window {
   public:
    virtual ~Window() = default;
    /// Runs the page's listeners of `event` with the JSON `payload` now; answers `done` (when
    /// given) as EventSink::emit does.
    virtual void deliver(const std::string& event, const std::string& payload, Done done) = 0;
    /// Arms the window's one close timer, replacing an armed one: after `ms` milliseconds the
    /// backend calls close_timed_out().
    virtual void arm_close_timer(unsigned ms) = 0;
    /// Disarms the close timer; nothing when none is armed.
    virtual void cancel_close_timer() = 0;
    /// Closes the window at once, asking nobody; the backend then calls window_closed().
    virtual void close_window() = 0;
  };

  /// How long a close waits for the page to start answering before it closes anyway.
  static constexpr unsigned close_bound_ms = 5000;
  /// How long a close waits for a page that is writing (a large document on a busy machine).
  static constexpr unsigned writing_bound_ms = 20000;

  explicit PageSession(Window& window) : m_window(window) {}
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  // ---- events to the page ----

  /// Delivers the event while the page listens; holds it until the page listens otherwise, so
  /// that a slow start (a loaded machine, a driver attaching) does not lose the file the user
  /// asked to open. Events leave in the order they came, each once. Once the window is gone,
  /// `done` is answered "the window is closed".
  void emit(std::string event, std::string payload, Done done = {});
  /// A new document begins loading: it has no listeners until its bridge says so.
  void page_loading() { m_listening = false; }
  /// The page's bridge listens: what was held is delivered, in order.
  void page_listening();
  /// The page's process is gone: nothing listens, and a close waiting for its answer closes now.
  void page_gone();
  /// The window is gone: every held event, and every later one, is answered "the window is
  /// closed".
  void window_closed();

  // ---- closing ----

  /// Asks the page to write what is unsaved (the "quit-requested" event) and closes on its
  /// answer, or after `close_bound_ms` without one. Closes at once while no page listens; a
  /// second request while one waits changes nothing.
  void request_close();
  /// The page has begun writing for the close: its answer may take up to `writing_bound_ms`
  /// from now. Counts once per close.
  void close_writing();
  /// The page's answer: everything is written (close), or some document could not be written
  /// (stay open; the page says which). Ignored when no close waits.
  void answer_close(bool saved);
  /// The close timer fired without an answer: closes. Ignored when no close waits.
  void close_timed_out();
  /// Closes at once, asking nobody.
  void close_now();

  [[nodiscard]] bool listening() const { return m_listening; }
  /// True while a close waits for the page's answer.
  [[nodiscard]] bool close_waiting() const { return m_close_waiting; }
  [[nodiscard]] bool window_gone() const { return m_window_gone; }
  [[nodiscard]] std::size_t held() const { return m_held.size(); }

 private:
  struct HeldEvent {
    std::string event;
    std::string payload;
    Done done;
  };

  void stop_waiting();

  Window& m_window;
  bool m_listening = false;
  bool m_window_gone = false;
  bool m_close_waiting = false;
  bool m_close_writing = false;
  std::deque<HeldEvent> m_held;
};

}  // namespace dravo
