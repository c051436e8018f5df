// The credential store for the AI key: the Secret Service (libsecret) when one is reachable,
// else this session's memory. A secret is never written to a file or a log.

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#ifdef DRAVO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

#include "app/config.hpp"
#include "app/test_hooks.hpp"
#include "platform/gtk/facilities.hpp"

namespace dravo::gtk {
namespace {

using Reply = FacilityRegistry::Reply;

class Credentials {
 public:
  enum class Backend { Unknown, Keyring, Memory };

  static Credentials& instance() {
    static Credentials c;
    return c;
  }

  /// Finds out once whether a Secret Service answers; `then` runs with the answer.
  void backend(std::function<void(Backend)> then) {
    // Once the backend is known the answer is given at once, inside this call, and no probe runs
    // again.
    if (m_backend != Backend::Unknown) {
      then(m_backend);
      return;
    }
#ifdef DRAVO_HAVE_LIBSECRET
    // A test environment value of "memory" skips the Secret Service probe entirely and lands on
    // the in-memory map below.
    const char* forced = DRAVO_TEST_ENV("DRAVO_TEST_CREDENTIALS");
    if (!(forced && std::string_view(forced) == "memory")) {
      // The C callback carries only a gpointer, so the continuation moves to the heap; the
      // callback takes it back into a unique_ptr, runs it and frees it.
      auto* pending = new std::function<void(Backend)>(std::move(then));
      // The unary plus turns the captureless lambda into the plain function pointer the C API
      // needs; it reaches state through instance(), not captures.
      secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr,
                         +[](GObject*, GAsyncResult* result, gpointer data) {
                           std::unique_ptr<std::function<void(Backend)>> next(
                               static_cast<std::function<void(Backend)>*>(data));
                           GError* error = nullptr;
                           // A returned service means a session opened; the reference is needed
                           // only to learn that and is dropped at once.
                           SecretService* service = secret_service_get_finish(result, &error);
                           auto& self = instance();
                           if (service) {
                             self.m_backend = Backend::Keyring;
                             g_object_unref(service);
                           } else {
                             // Any failure to reach the service settles on Memory, so later calls
                             // skip the probe.
                             self.m_backend = Backend::Memory;
                             std::fprintf(stderr, "No credential store reachable; secrets stay in memory: %s\n",
                                          error ? error->message : "unknown error");
                           }
                           if (error) g_error_free(error);
                           (*next)(self.m_backend);
                         },
                         pending);
      // The answer comes later from the callback; `then` has been moved out and must not be used
      // here.
      return;
    }
#endif
    // Reached without libsecret, or when the test hook forces memory.
    m_backend = Backend::Memory;
    then(m_backend);
  }

  // Used by set when the keyring refuses a secret, so later get and remove use the map instead of
  // the keyring.
  void fall_back_to_memory() { m_backend = Backend::Memory; }

  // Keyed by account name, holding the raw secrets for this process only; public so the free
  // functions and the store callback write it directly.
  std::map<std::string, std::string> memory;

 private:
  Backend m_backend = Backend::Unknown;
};

// The result is already JSON text, quotes included, because replies carry JSON; Unknown also maps
// to "memory".
std::string backend_json(Credentials::Backend b) {
  return b == Credentials::Backend::Keyring ? "\"keyring\"" : "\"memory\"";
}

#ifdef DRAVO_HAVE_LIBSECRET
// Built once: the name string is itself a function-local static so its c_str() stays valid inside
// the static schema. One string attribute, account, keys each secret; the null-named entry ends
// the attribute list.
const SecretSchema* schema() {
  static const std::string name = std::string(config::app_id) + ".Credential";
  static const SecretSchema s = {
      name.c_str(), SECRET_SCHEMA_NONE, {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &s;
}

// Heap state for one libsecret call, owned by its callback once it runs; account and secret are
// kept so set can fall back to the map.
struct SecretCall {
  Reply reply;
  std::string account;
  std::string secret;
};
#endif

// Answers the secret as a JSON string, or the JSON text null when none is stored; a keyring read
// error answers an error instead.
void get(const std::string& account, Reply reply) {
  // account is copied into the lambda because the backend answer may arrive after the caller's
  // reference is gone.
  Credentials::instance().backend([account, reply = std::move(reply)](Credentials::Backend backend) mutable {
    auto& creds = Credentials::instance();
    if (backend == Credentials::Backend::Memory) {
      auto it = creds.memory.find(account);
      reply(it == creds.memory.end() ? std::string("null") : json::quote(it->second));
      return;
    }
#ifdef DRAVO_HAVE_LIBSECRET
    auto* call = new SecretCall{std::move(reply), account, {}};
    secret_password_lookup(schema(), nullptr,
                           +[](GObject*, GAsyncResult* result, gpointer data) {
                             std::unique_ptr<SecretCall> c(static_cast<SecretCall*>(data));
                             GError* error = nullptr;
                             gchar* secret = secret_password_lookup_finish(result, &error);
                             if (error) {
                               c->reply(std::unexpected(std::string("Cannot read the credential store: ") +
                                                        error->message));
                               g_error_free(error);
                               return;
                             }
                             // A lookup with no match gives no error and a null secret, which
                             // answers null.
                             c->reply(secret ? json::quote(secret) : std::string("null"));
                             if (secret) secret_password_free(secret);
                           },
                           call, "account", account.c_str(), nullptr);
#endif
  });
}

// Answers which backend kept the secret, "keyring" or "memory".
void set(const std::string& account, std::string secret, Reply reply) {
  Credentials::instance().backend([account, secret = std::move(secret),
                                   reply = std::move(reply)](Credentials::Backend backend) mutable {
    auto& creds = Credentials::instance();
    if (backend == Credentials::Backend::Memory) {
      // Overwrites any earlier secret for the same account.
      creds.memory[account] = std::move(secret);
      reply(backend_json(backend));
      return;
    }
#ifdef DRAVO_HAVE_LIBSECRET
    // Label shown by keyring tools: the product name, a space, then the account.
    std::string label = std::string(config::product_name) + " " + account;
    // The secret moves into the call before its c_str() is taken, so the buffer passed to
    // libsecret lives until the callback frees the call.
    auto* call = new SecretCall{std::move(reply), account, std::move(secret)};
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), call->secret.c_str(), nullptr,
                          +[](GObject*, GAsyncResult* result, gpointer data) {
                            std::unique_ptr<SecretCall> c(static_cast<SecretCall*>(data));
                            GError* error = nullptr;
                            bool stored = secret_password_store_finish(result, &error);
                            auto& self = Credentials::instance();
                            if (!stored) {
                              // The service answered but would not keep it (no usable keyring):
                              // keep the key for this session rather than lose it.
                              std::fprintf(stderr, "The credential store refused the secret; it stays in memory: %s\n",
                                           error ? error->message : "unknown error");
                              if (error) g_error_free(error);
                              // Switches every later call to the map, so a get right after this
                              // finds the key just kept here.
                              self.fall_back_to_memory();
                              self.memory[c->account] = std::move(c->secret);
                              c->reply(backend_json(Credentials::Backend::Memory));
                              return;
                            }
                            c->reply(backend_json(Credentials::Backend::Keyring));
                          },
                          call, "account", account.c_str(), nullptr);
#endif
  });
}

// Answers null on success, whichever backend is in use.
void remove(const std::string& account, Reply reply) {
  Credentials::instance().backend([account, reply = std::move(reply)](Credentials::Backend backend) mutable {
    // The map is cleared under either backend, so a copy kept there after a refused store does not
    // outlive a delete.
    Credentials::instance().memory.erase(account);
    if (backend == Credentials::Backend::Memory) {
      reply(std::string("null"));
      return;
    }
#ifdef DRAVO_HAVE_LIBSECRET
    auto* call = new SecretCall{std::move(reply), account, {}};
    secret_password_clear(schema(), nullptr,
                          +[](GObject*, GAsyncResult* result, gpointer data) {
                            std::unique_ptr<SecretCall> c(static_cast<SecretCall*>(data));
                            GError* error = nullptr;
                            // A false result with no error, as when nothing matched, still answers
                            // null; only a GError answers an error.
                            secret_password_clear_finish(result, &error);
                            if (error) {
                              c->reply(std::unexpected(std::string("Cannot clear the credential: ") + error->message));
                              g_error_free(error);
                              return;
                            }
                            c->reply(std::string("null"));
                          },
                          call, "account", account.c_str(), nullptr);
#endif
  });
}

}  // namespace

// Registers the four credential commands; "account" and "secret" are declared as required strings
// in each spec.
void add_credential_facilities(FacilityRegistry& facilities) {
  facilities.add("credentials.backend", {}, [](const json::Object&, std::string_view, Reply reply) {
    // Runs the probe if no earlier call has, then answers the backend's JSON name.
    Credentials::instance().backend([reply = std::move(reply)](Credentials::Backend b) { reply(backend_json(b)); });
  });
  facilities.add("credentials.get", {{"account", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   get(string_arg(args, "account"), std::move(reply));
                 });
  facilities.add("credentials.set", {{"account", ArgType::String}, {"secret", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   set(string_arg(args, "account"), string_arg(args, "secret"), std::move(reply));
                 });
  facilities.add("credentials.delete", {{"account", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   remove(string_arg(args, "account"), std::move(reply));
                 });
}

}  // namespace dravo::gtk
