// The updater facility: reads the feed's manifest over HTTPS, downloads the offered package with
// progress events, has it verified (minisign signature of the built-in key naming this version
// and platform, newer version, complete download, a program for this machine) and only then
// replaces the program file. Nothing unverified is written
// where it could run. Main thread; the check of a downloaded package runs on a short thread.

#include <libsoup/soup.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "app/config.hpp"
#include "platform/gtk/facilities.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/updater.hpp"
#include "updates/manifest.hpp"
#include "updates/package.hpp"
#include "updates/settings.hpp"

namespace dravo::gtk {
namespace {

using Reply = FacilityRegistry::Reply;
constexpr gsize kChunk = 64 * 1024;
/// A package larger than this is not a program of ours.
constexpr std::uint64_t kMaxPackage = 512ull * 1024 * 1024;

struct Updater {
  ShellWindow& window;
  updates::FeedSettings settings = updates::feed_settings();
  GPtr<SoupSession> session;
  std::optional<updates::Offer> offer;
  bool installing = false;

  /// The session, made on first use; fails when the test certificate cannot be read.
  std::expected<SoupSession*, std::string> soup() {
    if (session) return session.get();
    GPtr<SoupSession> made(soup_session_new_with_options("timeout", 60, "idle-timeout", 60, nullptr));
    std::string agent = std::string(config::product_name) + "/" + std::string(config::version);
    soup_session_set_user_agent(made.get(), agent.c_str());
    if (settings.ca_file) {
      GError* error = nullptr;
      GTlsDatabase* db = g_tls_file_database_new(settings.ca_file->c_str(), &error);
      if (!db) {
        std::string text = error ? error->message : "unreadable";
        if (error) g_error_free(error);
        return std::unexpected("The update feed's certificate cannot be read: " + text);
      }
      soup_session_set_tls_database(made.get(), db);
      g_object_unref(db);
    }
    session = std::move(made);
    return session.get();
  }
};

std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

/// Fails unless the message was answered with 200 over HTTPS (also after redirects).
std::expected<void, std::string> check_answer(SoupMessage* msg, std::string_view what) {
  GUri* uri = soup_message_get_uri(msg);
  if (!uri || g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") != 0) {
    return std::unexpected("The " + std::string(what) + " was not served over HTTPS");
  }
  guint status = soup_message_get_status(msg);
  if (status != SOUP_STATUS_OK) {
    const char* reason = soup_message_get_reason_phrase(msg);
    return std::unexpected("The update server answered " + std::to_string(status) + " " + (reason ? reason : "") +
                           " for the " + std::string(what));
  }
  return {};
}

std::string offer_json(const updates::Offer& offer) {
  std::string out = "{\"version\":" + json::quote(offer.version);
  out += ",\"currentVersion\":" + json::quote(config::version);
  out += ",\"body\":" + (offer.notes ? json::quote(*offer.notes) : std::string("null"));
  out += ",\"date\":" + (offer.pub_date ? json::quote(*offer.pub_date) : std::string("null"));
  return out + "}";
}

struct CheckRequest {
  std::shared_ptr<Updater> updater;
  GPtr<SoupMessage> msg;
  Reply reply;
};

void on_manifest(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<CheckRequest> req(static_cast<CheckRequest*>(data));
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), res, &error);
  if (!body) {
    req->reply(std::unexpected("Cannot reach the update feed: " + error_text(error)));
    return;
  }
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  std::string text(bytes ? bytes : "", size);
  g_bytes_unref(body);
  if (auto ok = check_answer(req->msg.get(), "update manifest"); !ok) {
    req->reply(std::unexpected(ok.error()));
    return;
  }
  auto offer = updates::read_manifest(text, config::version);
  if (!offer) {
    req->reply(std::unexpected(offer.error()));
    return;
  }
  req->updater->offer = *offer;
  req->reply(*offer ? offer_json(**offer) : std::string("null"));
}

void check(const std::shared_ptr<Updater>& updater, Reply reply) {
  const std::string& endpoint = updater->settings.endpoint;
  if (!updates::is_https_url(endpoint)) {
    reply(std::unexpected("The update feed address is not an HTTPS address: " + endpoint));
    return;
  }
  auto session = updater->soup();
  if (!session) {
    reply(std::unexpected(session.error()));
    return;
  }
  SoupMessage* msg = soup_message_new("GET", endpoint.c_str());
  if (!msg) {
    reply(std::unexpected("The update feed address is not valid: " + endpoint));
    return;
  }
  soup_message_headers_replace(soup_message_get_request_headers(msg), "Accept", "application/json");
  auto* req = new CheckRequest{updater, GPtr<SoupMessage>(msg), std::move(reply)};
  soup_session_send_and_read_async(*session, msg, G_PRIORITY_DEFAULT, nullptr, on_manifest, req);
}

/// One download: the bytes so far and what the answer announced. Owned by the read callbacks.
struct Download {
  std::shared_ptr<Updater> updater;
  updates::Offer offer;
  GPtr<SoupMessage> msg;
  GPtr<GInputStream> stream;
  std::string bytes;
  std::optional<std::uint64_t> length;
  Reply reply;

  void emit(std::string_view event, const std::string& data) {
    updater->window.emit("updater-progress", "{\"event\":" + json::quote(event) + ",\"data\":" + data + "}");
  }
  void fail(const std::string& message) {
    updater->installing = false;
    reply(std::unexpected(message));
  }
};

void read_next(Download* d);

/// Verifies and installs off the main thread; answers on it.
void install_downloaded(Download* raw) {
  std::shared_ptr<Download> d(raw);
  updates::PackageFacts facts{d->offer.version, std::string(updates::platform_key), std::string(config::version),
                              d->offer.signature, d->updater->settings.public_key, d->length};
  std::thread([d, facts = std::move(facts)] {
    auto done = updates::install_package(facts, d->bytes, program_file());
    d->updater->window.post([d, done] {
      d->bytes.clear();
      if (!done) {
        std::fprintf(stderr, "update %s not installed: %s\n", d->offer.version.c_str(), done.error().c_str());
        d->fail(done.error());
        return;
      }
      d->updater->installing = false;
      d->updater->offer.reset();
      d->reply(std::string("null"));
    });
  }).detach();
}

void on_read(GObject* source, GAsyncResult* res, gpointer data) {
  auto* d = static_cast<Download*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
  if (!chunk) {
    std::unique_ptr<Download> owned(d);
    owned->fail("The update download failed: " + error_text(error));
    return;
  }
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (size == 0) {
    g_bytes_unref(chunk);
    d->emit("Finished", "{}");
    install_downloaded(d);
    return;
  }
  d->bytes.append(bytes, size);
  g_bytes_unref(chunk);
  std::uint64_t limit = d->length ? std::min(*d->length, kMaxPackage) : kMaxPackage;
  if (d->bytes.size() > limit) {
    std::unique_ptr<Download> owned(d);
    owned->fail("Update refused: the download is larger than announced");
    return;
  }
  d->emit("Progress", "{\"chunkLength\":" + std::to_string(size) + "}");
  read_next(d);
}

void read_next(Download* d) {
  g_input_stream_read_bytes_async(d->stream.get(), kChunk, G_PRIORITY_DEFAULT, nullptr, on_read, d);
}

void on_package_answer(GObject* source, GAsyncResult* res, gpointer data) {
  auto* d = static_cast<Download*>(data);
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), res, &error);
  if (!stream) {
    std::unique_ptr<Download> owned(d);
    owned->fail("Cannot download the update: " + error_text(error));
    return;
  }
  d->stream.reset(stream);
  if (auto ok = check_answer(d->msg.get(), "update package"); !ok) {
    std::unique_ptr<Download> owned(d);
    owned->fail(ok.error());
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(d->msg.get());
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    d->length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  }
  if (d->length && *d->length > kMaxPackage) {
    std::unique_ptr<Download> owned(d);
    owned->fail("Update refused: the package is too large");
    return;
  }
  d->emit("Started", "{\"contentLength\":" + (d->length ? std::to_string(*d->length) : std::string("null")) + "}");
  read_next(d);
}

void install(const std::shared_ptr<Updater>& updater, const std::string& version, Reply reply) {
  if (updater->installing) {
    reply(std::unexpected(std::string("An update is already being installed")));
    return;
  }
  if (!updater->offer || updater->offer->version != version) {
    reply(std::unexpected("No update " + version + " has been found; check for updates first"));
    return;
  }
  // Refuse before downloading when the program cannot be replaced by this user.
  if (auto ok = updates::check_replaceable(program_file()); !ok) {
    reply(std::unexpected(ok.error()));
    return;
  }
  auto session = updater->soup();
  SoupMessage* msg = session ? soup_message_new("GET", updater->offer->url.c_str()) : nullptr;
  if (!msg) {
    reply(std::unexpected(session ? "The update package address is not valid: " + updater->offer->url
                                  : session.error()));
    return;
  }
  updater->installing = true;
  auto* d = new Download{updater, *updater->offer, GPtr<SoupMessage>(msg), nullptr, {}, std::nullopt, std::move(reply)};
  soup_session_send_async(*session, msg, G_PRIORITY_DEFAULT, nullptr, on_package_answer, d);
}

}  // namespace

void add_updater_facilities(FacilityRegistry& facilities, ShellWindow& window) {
  (void)program_file();
  auto updater = std::make_shared<Updater>(Updater{window});
  facilities.add("updater.check", {},
                 [updater](const json::Object&, std::string_view, Reply reply) { check(updater, std::move(reply)); });
  facilities.add("updater.install", {{"version", ArgType::String}},
                 [updater](const json::Object& args, std::string_view, Reply reply) {
                   install(updater, string_arg(args, "version"), std::move(reply));
                 });
}

}  // namespace dravo::gtk
