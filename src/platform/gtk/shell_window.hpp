#pragma once
// The one native window with its web view, on GTK 3 + WebKitGTK. Owns the page and asset
// schemes, the bridge transport and event emission. Everything here runs on the GTK main
// thread except post() and emit(), which may be called from any thread.

#include <webkit2/webkit2.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/page_session.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/executor.hpp"
#include "platform/facility.hpp"

namespace dravo::gtk {

struct ShellOptions {
  /// Lets WebKitWebDriver drive the window (DRAVO_AUTOMATION=1 in a test build only).
  bool automation = false;
  /// Prints the page's console to stdout (DRAVO_CONSOLE=1), for debugging.
  bool console_to_stdout = false;
};

class ShellWindow final : public MainThread, public EventSink, private PageSession::Window {
 public:
  explicit ShellWindow(ShellOptions options);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  /// Must be set before open(); both outlive the window.
  void attach(Dispatcher* dispatcher, FacilityRegistry* facilities);

  /// Creates the window on the page entry and shows it.
  void open();
  /// Runs the GTK main loop until the window is closed.
  void run();
  /// Closes the window at once, asking nobody.
  void quit();

  /// Closes the window once the page has written what is unsaved (the close button, a quit
  /// signal, the page's own quit key); the rules are PageSession's.
  void request_close();
  /// The page's answer to "quit-requested" (see PageSession::answer_close).
  void answer_close(bool saved) { m_session.answer_close(saved); }
  /// The page has begun writing for a close (see PageSession::close_writing).
  void close_writing() { m_session.close_writing(); }

  void post(std::function<void()> fn) override;
  void emit(std::string_view event, std::string payload_json, Done done = {}) override;

  /// True once the window is gone.
  bool closed() const { return m_closed; }
  WebKitWebView* view() const { return m_view; }
  GtkWindow* window() const { return m_window ? GTK_WINDOW(m_window) : nullptr; }

 private:
  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_facility(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  /// True while the main frame shows the app's page: only then does the bridge answer.
  bool bridge_open() const;
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_close_bound(gpointer self);

  void register_schemes();
  void create_view();
  void emit_on_main(std::string event, std::string payload, Done done);

  // PageSession::Window
  void deliver(const std::string& event, const std::string& payload, Done done) override;
  void arm_close_timer(unsigned ms) override;
  void cancel_close_timer() override;
  void close_window() override;

  ShellOptions m_options;
  Dispatcher* m_dispatcher = nullptr;
  FacilityRegistry* m_facilities = nullptr;
  WebKitWebContext* m_context = nullptr;
  WebKitUserContentManager* m_content = nullptr;
  WebKitWebView* m_view = nullptr;
  GtkWidget* m_window = nullptr;
  std::atomic<bool> m_closed{false};
  // Held events and the close handshake (main thread only).
  PageSession m_session{*this};
  // The bound of a close waiting for the page's answer; 0 while none is armed.
  guint m_close_timer = 0;
};

}  // namespace dravo::gtk
