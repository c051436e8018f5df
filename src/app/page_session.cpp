#include "app/page_session.hpp"

#include <cstdio>
#include <utility>

namespace dravo {
namespace {

constexpr const char* kWindowClosed = "the window is closed";

}  // namespace

void PageSession::emit(std::string event, std::string payload, Done done) {
  if (m_window_gone) {
    if (done) done(std::string(kWindowClosed));
    return;
  }
  // While held events are still leaving, a new one queues behind them: order is kept even when
  // a delivery emits again.
  if (!m_listening || !m_held.empty()) {
    m_held.push_back({std::move(event), std::move(payload), std::move(done)});
    return;
  }
  m_window.deliver(event, payload, std::move(done));
}

void PageSession::page_listening() {
  if (m_window_gone) return;
  m_listening = true;
  // One at a time from the front: a delivery that reports a new load (or a closed window)
  // leaves the rest held, in order, for the next page or for window_closed().
  while (m_listening && !m_window_gone && !m_held.empty()) {
    HeldEvent next = std::move(m_held.front());
    m_held.pop_front();
    m_window.deliver(next.event, next.payload, std::move(next.done));
  }
}

void PageSession::page_gone() {
  m_listening = false;
  // A page that is gone cannot answer a close: the window then closes at once.
  if (m_close_waiting) close_now();
}

void PageSession::window_closed() {
  if (m_window_gone) return;
  m_window_gone = true;
  m_listening = false;
  if (m_close_waiting) stop_waiting();
  std::deque<HeldEvent> held = std::exchange(m_held, {});
  for (auto& e : held) {
    if (e.done) e.done(std::string(kWindowClosed));
  }
}

void PageSession::request_close() {
  if (m_window_gone) return;
  if (!m_listening) {
    close_now();
    return;
  }
  if (m_close_waiting) return;  // already asked; the answer or the bound decides
  m_close_waiting = true;
  m_close_writing = false;
  m_window.arm_close_timer(close_bound_ms);
  emit("quit-requested", "null");
}

void PageSession::close_writing() {
  if (!m_close_waiting || m_close_writing) return;
  m_close_writing = true;
  m_window.arm_close_timer(writing_bound_ms);
}

void PageSession::answer_close(bool saved) {
  if (!m_close_waiting) return;  // no close is waiting (it was decided already)
  if (saved) {
    close_now();
    return;
  }
  stop_waiting();
  std::fprintf(stderr, "The window stays open: the page could not save every document\n");
}

void PageSession::close_timed_out() {
  if (!m_close_waiting) return;
  std::fprintf(stderr, "The page did not answer the quit request in time; closing\n");
  close_now();
}

void PageSession::close_now() {
  if (m_close_waiting) stop_waiting();
  if (!m_window_gone) m_window.close_window();
}

void PageSession::stop_waiting() {
  m_close_waiting = false;
  m_close_writing = false;
  m_window.cancel_close_timer();
}

}  // namespace dravo
