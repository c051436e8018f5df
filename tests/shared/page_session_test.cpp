// The window's rules with its page, apart from any toolkit: events held until the page listens,
// and the close that asks the page first. A fake window stands in for the backend; like GTK's,
// its close reports window_closed() before close_window() returns.

#include "app/page_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravo {
namespace {

struct FakeWindow final : PageSession::Window {
  PageSession session{*this};
  std::vector<std::string> delivered;  // "event payload", in delivery order
  std::optional<unsigned> timer;       // the armed close timer's bound
  int arms = 0;                        // how often a timer was armed
  int closes = 0;
  std::function<void(const std::string& event)> after_deliver;

  void deliver(const std::string& event, const std::string& payload, PageSession::Done done) override {
    delivered.push_back(event + " " + payload);
    if (done) done(std::nullopt);
    if (after_deliver) after_deliver(event);
  }
  void arm_close_timer(unsigned ms) override {
    timer = ms;
    ++arms;
  }
  void cancel_close_timer() override { timer.reset(); }
  void close_window() override {
    ++closes;
    session.window_closed();
  }
};

/// Counts how each emission was answered.
struct Answers {
  std::vector<std::string> seen;  // "ok" or the error, one per answer
  PageSession::Done done() {
    return [this](std::optional<std::string> error) { seen.push_back(error ? *error : "ok"); };
  }
};

TEST(PageSession, EventsWaitInOrderUntilThePageListensAndLeaveOnce) {
  FakeWindow w;
  Answers a;
  w.session.emit("open-file", "\"/v/a.md\"", a.done());
  w.session.emit("vault-changed", "null", a.done());
  w.session.emit("md-changed", "[\"/v/a.md\"]");
  EXPECT_TRUE(w.delivered.empty());
  EXPECT_TRUE(a.seen.empty()) << "a held event is not answered before it is delivered";

  w.session.page_listening();
  const std::vector<std::string> first = {"open-file \"/v/a.md\"", "vault-changed null", "md-changed [\"/v/a.md\"]"};
  EXPECT_EQ(w.delivered, first);
  EXPECT_EQ(a.seen, (std::vector<std::string>{"ok", "ok"}));

  w.session.page_listening();  // the bridge says it again: nothing is sent twice
  EXPECT_EQ(w.delivered, first);

  // A reload: the new document hears nothing until its own bridge is in place.
  w.session.page_loading();
  w.session.emit("bib-changed", "[]");
  EXPECT_EQ(w.delivered.size(), 3u);
  w.session.page_listening();
  ASSERT_EQ(w.delivered.size(), 4u);
  EXPECT_EQ(w.delivered.back(), "bib-changed []");
}

TEST(PageSession, AnEventEmittedWhileHeldOnesLeaveQueuesBehindThem) {
  FakeWindow w;
  w.session.emit("one", "1");
  w.session.emit("two", "2");
  w.after_deliver = [&](const std::string& event) {
    if (event == "one") w.session.emit("three", "3");
  };
  w.session.page_listening();
  EXPECT_EQ(w.delivered, (std::vector<std::string>{"one 1", "two 2", "three 3"}));
  EXPECT_EQ(w.session.held(), 0u);
}

TEST(PageSession, ALoadStartedDuringDeliveryKeepsTheRestForTheNextPage) {
  FakeWindow w;
  for (const char* e : {"a", "b", "c"}) w.session.emit(e, "null");
  w.after_deliver = [&](const std::string& event) {
    if (event == "a") w.session.page_loading();
  };
  w.session.page_listening();
  EXPECT_EQ(w.delivered, (std::vector<std::string>{"a null"}));
  EXPECT_EQ(w.session.held(), 2u);
  w.after_deliver = nullptr;
  w.session.page_listening();
  EXPECT_EQ(w.delivered, (std::vector<std::string>{"a null", "b null", "c null"}));
}

TEST(PageSession, AClosedWindowAnswersHeldAndLaterEventsOnceWithTheReason) {
  FakeWindow w;
  Answers a;
  w.session.emit("open-file", "\"/v/a.md\"", a.done());
  w.session.emit("vault-changed", "null");  // without a callback: nothing to answer, nothing breaks
  w.session.request_close();                // nobody listens yet: closes at once
  EXPECT_EQ(w.closes, 1);
  EXPECT_EQ(a.seen, (std::vector<std::string>{"the window is closed"}));

  w.session.emit("md-changed", "[]", a.done());
  w.session.page_listening();
  w.session.window_closed();
  EXPECT_TRUE(w.delivered.empty());
  EXPECT_EQ(a.seen, (std::vector<std::string>{"the window is closed", "the window is closed"}));
  EXPECT_EQ(w.closes, 1);
}

enum class Step { Request, Writing, Saved, NotSaved, Timeout, PageGone, Loading };

struct CloseCase {
  const char* name;
  bool listening;
  std::vector<Step> steps;
  int closes;                     // how often the window was closed (never more than once)
  int quit_requests;              // how often the page was asked
  std::optional<unsigned> timer;  // the armed bound at the end
  int arms;                       // a bound is never extended by a repeated call
};

TEST(PageSession, TheCloseAsksThePageAndFollowsItsAnswerOrTheBound) {
  using enum Step;
  const unsigned ask = PageSession::close_bound_ms;
  const unsigned writing = PageSession::writing_bound_ms;
  const CloseCase cases[] = {
      {"no page listens: closes at once", false, {Request}, 1, 0, std::nullopt, 0},
      {"asked, waiting", true, {Request}, 0, 1, ask, 1},
      {"asked twice: one question, one bound", true, {Request, Request}, 0, 1, ask, 1},
      {"everything written: closes", true, {Request, Saved}, 1, 1, std::nullopt, 1},
      {"a document could not be written: stays open", true, {Request, NotSaved}, 0, 1, std::nullopt, 1},
      {"stays open, then asked again", true, {Request, NotSaved, Request}, 0, 2, ask, 2},
      {"no answer within the bound: closes", true, {Request, Timeout}, 1, 1, std::nullopt, 1},
      {"writing takes the longer bound", true, {Request, Writing}, 0, 1, writing, 2},
      {"writing reported twice counts once", true, {Request, Writing, Writing}, 0, 1, writing, 2},
      {"writing, then no answer: closes", true, {Request, Writing, Timeout}, 1, 1, std::nullopt, 2},
      {"writing, then written: closes", true, {Request, Writing, Saved}, 1, 1, std::nullopt, 2},
      {"an answer after the bound closed changes nothing",
       true,
       {Request, Timeout, NotSaved, Saved},
       1,
       1,
       std::nullopt,
       1},
      {"an answer nobody asked for is ignored", true, {Saved, NotSaved, Writing}, 0, 0, std::nullopt, 0},
      {"a late timer after an answer is ignored", true, {Request, NotSaved, Timeout}, 0, 1, std::nullopt, 1},
      {"the page's process ends while asked: closes", true, {Request, PageGone}, 1, 1, std::nullopt, 1},
      {"the page's process ends, then a close: at once", true, {PageGone, Request}, 1, 0, std::nullopt, 0},
      {"the page reloads, then a close: at once", true, {Loading, Request}, 1, 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow w;
    if (c.listening) w.session.page_listening();
    for (Step step : c.steps) {
      switch (step) {
        case Request:
          w.session.request_close();
          break;
        case Writing:
          w.session.close_writing();
          break;
        case Saved:
          w.session.answer_close(true);
          break;
        case NotSaved:
          w.session.answer_close(false);
          break;
        case Timeout:
          w.session.close_timed_out();
          break;
        case PageGone:
          w.session.page_gone();
          break;
        case Loading:
          w.session.page_loading();
          break;
      }
    }
    EXPECT_EQ(w.closes, c.closes);
    EXPECT_EQ(std::count(w.delivered.begin(), w.delivered.end(), "quit-requested null"), c.quit_requests);
    EXPECT_EQ(w.timer, c.timer);
    EXPECT_EQ(w.arms, c.arms);
    EXPECT_EQ(w.session.close_waiting(), c.timer.has_value());
  }
}

}  // namespace
}  // namespace dravo
