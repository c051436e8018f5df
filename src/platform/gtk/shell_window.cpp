#include "platform/gtk/shell_window.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/config.hpp"
#include "app/test_hooks.hpp"
#include "bridge/envelope.hpp"
#include "bridge/json.hpp"
#include "platform/gtk/facilities.hpp"
#include "platform/navigation.hpp"

namespace dravo::gtk {
namespace {

struct PostedJob {
  std::function<void()> fn;
};

gboolean run_posted(gpointer data) {
  auto* job = static_cast<PostedJob*>(data);
  job->fn();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<PostedJob*>(data); }

constexpr std::string_view kForeignSender = "the shell answers only the app's own page";

// Answers a script message with a JSON envelope string; takes over the reference on `reply`.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

navigation::Kind navigation_kind(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return navigation::Kind::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return navigation::Kind::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return navigation::Kind::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return navigation::Kind::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return navigation::Kind::FormResubmitted;
    default: return navigation::Kind::Other;
  }
}

#ifdef DRAVO_TEST_HOOKS
/// Test builds only: DRAVO_TEST_ADMIT_ORIGIN names one more origin the main frame may show, so
/// that a test can bring a foreign page into the window and show that the bridge ignores it.
bool admitted_for_test(std::string_view url) {
  const char* admitted = DRAVO_TEST_ENV("DRAVO_TEST_ADMIT_ORIGIN");
  if (!admitted) return false;
  auto want = navigation::origin_of(admitted);
  auto got = navigation::origin_of(url);
  return want && got && *want == *got;
}
#endif

/// The navigation as the rules see it; the strings are the action's and the view's.
navigation::Request request_for(WebKitWebView* view, WebKitNavigationAction* action, navigation::Target target) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* current = webkit_web_view_get_uri(view);
  return {uri ? uri : "", target, navigation_kind(webkit_navigation_action_get_navigation_type(action)),
          webkit_navigation_action_is_user_gesture(action) != FALSE, current ? current : ""};
}

/// Decides the navigation and does what is decided outside the view; true when the view may load it.
bool carry_out(const navigation::Request& request) {
  navigation::Decision verdict = navigation::decide(request);
#ifdef DRAVO_TEST_HOOKS
  if (verdict != navigation::Decision::Allow && request.target == navigation::Target::MainFrame &&
      admitted_for_test(request.url)) {
    verdict = navigation::Decision::Allow;
  }
#endif
  switch (verdict) {
    case navigation::Decision::Allow:
      return true;
    case navigation::Decision::OpenOutside:
      if (auto opened = open_outside(std::string(request.url)); !opened) {
        std::fprintf(stderr, "%s\n", opened.error().c_str());
      }
      return false;
    case navigation::Decision::Refuse:
      // At most the start of the address: a data: address may be megabytes long.
      std::fprintf(stderr, "refused to load %.300s in the window\n", std::string(request.url).c_str());
      return false;
  }
  return false;
}

std::string message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

}  // namespace

ShellWindow::ShellWindow(ShellOptions options) : m_options(options) {}

ShellWindow::~ShellWindow() {
  if (m_close_timer) g_source_remove(m_close_timer);
  if (m_content) g_object_unref(m_content);
  if (m_context) g_object_unref(m_context);
}

void ShellWindow::attach(Dispatcher* dispatcher, FacilityRegistry* facilities) {
  m_dispatcher = dispatcher;
  m_facilities = facilities;
}

void ShellWindow::post(std::function<void()> fn) {
  // Always queued, never run in place: g_main_context_invoke would run the job on the calling
  // thread whenever the main loop is not running yet (a slow start), off the GTK thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedJob{std::move(fn)}, free_posted);
}

void ShellWindow::open() {
  m_context = webkit_web_context_new();
  register_schemes();
  create_view();

  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(m_window, std::string(config::window_label).c_str());
  gtk_window_set_role(GTK_WINDOW(m_window), std::string(config::window_label).c_str());
  gtk_window_set_title(GTK_WINDOW(m_window), std::string(config::window_title).c_str());
  // The page names the shown note (and marks it unsaved) in its title; the window follows, so the
  // task bar and the window switcher tell the notes apart.
  g_signal_connect(m_view, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                     const char* title = webkit_web_view_get_title(view);
                     std::string shown = title && *title ? title : std::string(config::window_title);
                     gtk_window_set_title(GTK_WINDOW(window), shown.c_str());
                   }),
                   m_window);
  gtk_window_set_default_size(GTK_WINDOW(m_window), config::window_width, config::window_height);
  GdkGeometry hints{};
  hints.min_width = config::window_min_width;
  hints.min_height = config::window_min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(m_window), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(m_window), TRUE);
  gtk_window_set_deletable(GTK_WINDOW(m_window), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(m_window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), FALSE);
  gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_NONE);
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
  g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* shell = static_cast<ShellWindow*>(self);
                     shell->m_closed = true;
                     shell->m_session.window_closed();
                     gtk_main_quit();
                   }),
                   this);
  // The close button (and anything else that asks the window to close) lets the page write
  // what is unsaved first.
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);

  webkit_web_view_load_uri(m_view, std::string(config::page_url).c_str());
  gtk_widget_show_all(m_window);
  gtk_window_present(GTK_WINDOW(m_window));
  gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

void ShellWindow::run() { gtk_main(); }

void ShellWindow::quit() { m_session.close_now(); }

void ShellWindow::close_window() {
  if (m_window && !m_closed) gtk_widget_destroy(m_window);
}

gboolean ShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellWindow*>(self)->request_close();
  return TRUE;  // the window closes when the page has answered
}

void ShellWindow::request_close() {
  if (!m_window) return;  // not open yet
  m_session.request_close();
}

void ShellWindow::arm_close_timer(unsigned ms) {
  cancel_close_timer();
  m_close_timer = g_timeout_add(ms, on_close_bound, this);
}

void ShellWindow::cancel_close_timer() {
  if (m_close_timer) g_source_remove(m_close_timer);
  m_close_timer = 0;
}

gboolean ShellWindow::on_close_bound(gpointer self) {
  auto* shell = static_cast<ShellWindow*>(self);
  shell->m_close_timer = 0;  // this source ends with the G_SOURCE_REMOVE below
  shell->m_session.close_timed_out();
  return G_SOURCE_REMOVE;
}

void ShellWindow::create_view() {
  m_content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(m_content, "dravo", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(m_content, "facility", nullptr);
  g_signal_connect(m_content, "script-message-with-reply-received::dravo", G_CALLBACK(on_command), this);
  g_signal_connect(m_content, "script-message-with-reply-received::facility", G_CALLBACK(on_facility), this);

  if (m_options.automation) {
    webkit_web_context_set_automation_allowed(m_context, TRUE);
    g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager",
                                        m_content, "is-controlled-by-automation",
                                        m_options.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(m_view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, m_options.console_to_stdout);
  // The page owns every shortcut; no context menu of the engine's own.
  g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent load, gpointer self) {
                     if (load == WEBKIT_LOAD_STARTED) static_cast<ShellWindow*>(self)->m_session.page_loading();
                   }),
                   this);
  g_signal_connect(m_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<ShellWindow*>(self)->m_session.page_gone();
                   }),
                   this);
  g_signal_connect(m_view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                          WebKitHitTestResult*, gpointer) -> gboolean {
                     return TRUE;
                   }),
                   nullptr);
  // The window shows the app's page and nothing else (see navigation.hpp); no second window is
  // ever made, whatever asks for one.
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_view, "create",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action, gpointer) -> GtkWidget* {
                     (void)carry_out(request_for(view, action, navigation::Target::NewWindow));
                     return nullptr;
                   }),
                   nullptr);
  // The page's print() opens the system print dialog over the window; the page learns that the
  // dialog closed through its after-print event.
  g_signal_connect(m_view, "print",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* operation, gpointer self) -> gboolean {
                     auto* shell = static_cast<ShellWindow*>(self);
                     webkit_print_operation_run_dialog(operation, GTK_WINDOW(shell->m_window));
                     return TRUE;
                   }),
                   this);
}

gboolean ShellWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
  // Responses follow navigations this has already decided.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  auto target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? navigation::Target::NewWindow
                                                                     : navigation::Target::MainFrame;
  if (carry_out(request_for(view, action, target))) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

bool ShellWindow::bridge_open() const {
  const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
  return uri && navigation::bridge_may_answer(uri);
}

gboolean ShellWindow::on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer self) {
  auto* shell = static_cast<ShellWindow*>(self);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  if (!shell->bridge_open()) {
    answer(reply, context, json::error_envelope(kForeignSender));
    return TRUE;
  }
  auto text = std::make_shared<std::string>(message_text(value));
  auto request = json::split_request(*text, "cmd");
  if (!request) {
    answer(reply, context, json::error_envelope(request.error()));
    return TRUE;
  }
  shell->m_dispatcher->dispatch(request->name, request->args, [reply, context, text](Outcome outcome) {
    answer(reply, context,
           outcome.status == Outcome::Status::Ok ? json::ok_envelope(outcome.body)
                                                 : json::error_envelope(outcome.body));
  });
  return TRUE;
}

gboolean ShellWindow::on_facility(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto* shell = static_cast<ShellWindow*>(self);
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  if (!shell->bridge_open()) {
    answer(reply, context, json::error_envelope(kForeignSender));
    return TRUE;
  }
  std::string text = message_text(value);
  auto request = json::split_request(text, "name");
  if (!request) {
    answer(reply, context, json::error_envelope(request.error()));
    return TRUE;
  }
  if (request->name == "bridge.ready") {
    answer(reply, context, json::ok_envelope("null"));
    shell->m_session.page_listening();
    return TRUE;
  }
  shell->m_facilities->call(request->name, request->args, [reply, context](CommandResult result) {
    answer(reply, context, result ? json::ok_envelope(*result) : json::error_envelope(result.error()));
  });
  return TRUE;
}

void ShellWindow::emit(std::string_view event, std::string payload_json, Done done) {
  post([this, event = std::string(event), payload = std::move(payload_json), done = std::move(done)]() mutable {
    emit_on_main(std::move(event), std::move(payload), std::move(done));
  });
}

void ShellWindow::emit_on_main(std::string event, std::string payload, Done done) {
  if (!m_view) {
    if (done) done(std::string("the window is closed"));
    return;
  }
  m_session.emit(std::move(event), std::move(payload), std::move(done));
}

void ShellWindow::deliver(const std::string& event, const std::string& payload, Done done) {
  std::string script = "window.__dravoEmit(";
  json::append_string(script, event);
  script += ',';
  script += payload;
  script += ");";
  auto* pending = new Done(std::move(done));
  webkit_web_view_evaluate_javascript(
      m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> finished(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        std::optional<std::string> failure;
        if (error) {
          failure = error->message;
          g_error_free(error);
        }
        if (*finished) (*finished)(failure);
      },
      pending);
}

void ShellWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(config::product_name).c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(std::string(config::version).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* ShellWindow::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<ShellWindow*>(self)->m_view;
}

}  // namespace dravo::gtk
