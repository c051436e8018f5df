// Desktop notifications through the freedesktop notification service on the session bus (what
// the notification daemons of Linux desktops answer; libnotify speaks the same interface).
// "Permission" is granted when a notification service answers. With DRAVO_TEST_NOTIFICATIONS
// naming a file (test builds only), permission is granted and each notification is appended there as
// a JSON line {"title": …, "body": …} instead.

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/config.hpp"
#include "app/test_hooks.hpp"
#include "platform/gtk/facilities.hpp"
#include "platform/gtk/updater.hpp"

namespace dravo::gtk {
namespace {

using Reply = FacilityRegistry::Reply;
// Time limit for each D-Bus method call to the notification service.
constexpr int kCallTimeoutMs = 5000;

// Null unless the test hook names a log file.
const char* test_log() {
  return DRAVO_TEST_ENV("DRAVO_TEST_NOTIFICATIONS");
}

/// One call of the notification service; `done` gets the result, or nullptr and the error text.
struct ServiceCall {
  std::string method;
  // The floating reference is sunk in call_service, so this struct owns one reference and drops it
  // on destruction.
  GVariant* params = nullptr;  // sunk reference
  std::function<void(GVariant* result, const std::string& error)> done;
  ~ServiceCall() {
    if (params) g_variant_unref(params);
  }
};

// Last step: takes back ownership of the call, hands done the result (or null and the error text),
// then frees the result and the call.
void on_called(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<ServiceCall> call(static_cast<ServiceCall*>(data));
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  call->done(result, error ? error->message : "");
  if (error) g_error_free(error);
  if (result) g_variant_unref(result);
}

// Second step: with the session bus, sends the method to the notification service and passes
// ownership of the call to on_called; without a bus, done runs here with null.
void on_bus(GObject*, GAsyncResult* res, gpointer data) {
  auto* call = static_cast<ServiceCall*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(res, &error);
  if (!bus) {
    std::unique_ptr<ServiceCall> owned(call);
    owned->done(nullptr, error ? error->message : "no session bus");
    if (error) g_error_free(error);
    return;
  }
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", call->method.c_str(), call->params, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_called, call);
  g_object_unref(bus);
}

// Gets the bus first, then calls the method; done runs once, from whichever step ends the call.
// Null params means a method without arguments.
void call_service(std::string method, GVariant* params, std::function<void(GVariant*, const std::string&)> done) {
  auto* call = new ServiceCall{std::move(method), params ? g_variant_ref_sink(params) : nullptr, std::move(done)};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, call);
}

/// Answers whether a notification service is there.
void ask_service(std::function<void(bool)> answer) {
  // Any reply counts as a service being there; no bus, no service or a timeout answers false.
  call_service("GetServerInformation", nullptr, [answer = std::move(answer)](GVariant* result, const std::string&) {
    answer(result != nullptr);
  });
}

// A file that cannot be opened loses the line without any error.
void log_notification(const char* file, const std::string& title, const std::string& body) {
  if (FILE* f = std::fopen(file, "a")) {
    std::string line = "{\"title\":" + json::quote(title) + ",\"body\":" + json::quote(body) + "}\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

void notify(const std::string& title, const std::string& body, Reply reply) {
  // With the test log set, nothing goes to the bus and the answer is always null.
  if (const char* log = test_log()) {
    log_notification(log, title, body);
    reply(std::string("null"));
    return;
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Notify arguments in order: app name, replaces id 0 for a new notification, empty icon,
  // summary, body, no actions, empty hints and expire timeout -1 for the server's default.
  GVariant* params = g_variant_new("(susssasa{sv}i)", std::string(config::product_name).c_str(), 0u, "",
                                   title.c_str(), body.c_str(), nullptr, &hints, -1);
  call_service("Notify", params, [reply = std::move(reply)](GVariant* result, const std::string& error) {
    if (result) {
      reply(std::string("null"));
    } else {
      reply(std::unexpected("Cannot show the notification: " + error));
    }
  });
}

}  // namespace

void add_notification_facilities(FacilityRegistry& facilities) {
  // Permission here only means a service answers; it is asked afresh on each call.
  facilities.add("notification.isPermissionGranted", {}, [](const json::Object&, std::string_view, Reply reply) {
    if (test_log()) {
      reply(std::string("true"));
      return;
    }
    ask_service([reply = std::move(reply)](bool there) { reply(std::string(there ? "true" : "false")); });
  });
  facilities.add("notification.requestPermission", {}, [](const json::Object&, std::string_view, Reply reply) {
    if (test_log()) {
      reply(json::quote("granted"));
      return;
    }
    // Answers the JSON string "granted" or "denied", never a pending state.
    ask_service([reply = std::move(reply)](bool there) { reply(json::quote(there ? "granted" : "denied")); });
  });
  facilities.add("notification.notify", {{"title", ArgType::String}, {"body", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   notify(string_arg(args, "title"), string_arg(args, "body"), std::move(reply));
                 });
}

}  // namespace dravo::gtk
