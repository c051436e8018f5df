// The key-value store facility: JSON files in the per-user data folder, saved 500 ms after the
// last change (or at once on request) and once more when the program ends.

#include <glib.h>

#include <cstdio>
#include <map>
#include <memory>

#include "platform/gtk/facilities.hpp"
#include "platform/kv_store.hpp"

namespace dravo::gtk {
namespace {

// A burst of set calls within this delay leads to one save, made 500 ms after the last of them.
constexpr guint kAutoSaveMs = 500;

// timer holds the GLib source id of a pending save, 0 when none is pending.
struct OpenStore {
  std::unique_ptr<KvStore> store;
  guint timer = 0;
};

// Process-wide map of loaded store files by name; store.get, store.set and store.save need an
// earlier store.load of the same name.
class Stores {
 public:
  // Runs at static destruction: pending timers are cancelled and every loaded store is saved,
  // changed or not; failures are only printed.
  ~Stores() {
    // Nothing set by the page may be lost at exit.
    for (auto& [name, open] : m_open) {
      if (open.timer) g_source_remove(open.timer);
      if (auto saved = open.store->save(); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
    }
  }

  std::expected<KvStore*, std::string> find(const std::string& file) {
    auto it = m_open.find(file);
    if (it == m_open.end()) return std::unexpected("the store '" + file + "' is not loaded");
    return it->second.store.get();
  }

  // Loading a name already open is a no-op that keeps the data in memory and ignores the new
  // defaults. A store that fails to load is not kept, so a later load tries again.
  std::expected<void, std::string> load(const std::string& file, std::string_view defaults) {
    if (!valid_store_name(file)) return std::unexpected("invalid store file name: " + file);
    if (m_open.contains(file)) return {};
    auto store = std::make_unique<KvStore>(data_folder() + "/" + file);
    if (auto loaded = store->load(defaults); !loaded) return loaded;
    m_open[file].store = std::move(store);
    return {};
  }

  // Restarts the delay: a pending timer is removed so the save comes 500 ms after the latest
  // change. The file must already be loaded, since at() throws otherwise.
  void schedule_save(const std::string& file) {
    OpenStore& open = m_open.at(file);
    if (open.timer) g_source_remove(open.timer);
    // The timer carries its own copy of the name, freed by the destroy notify whether the source
    // fires or is removed.
    auto* name = new std::string(file);
    open.timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kAutoSaveMs,
        [](gpointer data) -> gboolean {
          auto* self = instance();
          // The callback captures nothing, so it finds the entry again through instance() and the
          // name.
          auto& entry = self->m_open.at(*static_cast<std::string*>(data));
          // Cleared before saving so the entry never holds the id of a finished source.
          entry.timer = 0;
          if (auto saved = entry.store->save(); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
          return G_SOURCE_REMOVE;
        },
        name, [](gpointer data) { delete static_cast<std::string*>(data); });
  }

  // Cancels any pending save and writes at once, answering the store's own save result.
  std::expected<void, std::string> save_now(const std::string& file) {
    auto it = m_open.find(file);
    if (it == m_open.end()) return std::unexpected("the store '" + file + "' is not loaded");
    if (it->second.timer) {
      g_source_remove(it->second.timer);
      it->second.timer = 0;
    }
    return it->second.store->save();
  }

  static Stores* instance() {
    static Stores stores;
    return &stores;
  }

 private:
  std::map<std::string, OpenStore> m_open;
};

}  // namespace

void add_store_facilities(FacilityRegistry& facilities) {
  Stores* stores = Stores::instance();
  facilities.add("store.load", {{"file", ArgType::String}, {"defaults", ArgType::Object, true}},
                 [stores](const json::Object& args, std::string_view raw, auto reply) {
                   // The defaults are taken as raw JSON text, "{}" when absent.
                   std::string defaults = member_json(raw, "defaults").value_or("{}");
                   auto loaded = stores->load(string_arg(args, "file"), defaults);
                   if (!loaded) {
                     reply(std::unexpected(loaded.error()));
                   } else {
                     reply(std::string("null"));
                   }
                 });
  facilities.add("store.get", {{"file", ArgType::String}, {"key", ArgType::String}},
                 [stores](const json::Object& args, std::string_view, auto reply) {
                   auto store = stores->find(string_arg(args, "file"));
                   if (!store) {
                     reply(std::unexpected(store.error()));
                     return;
                   }
                   // A missing key answers null.
                   reply((*store)->get(string_arg(args, "key")).value_or("null"));
                 });
  facilities.add("store.set", {{"file", ArgType::String}, {"key", ArgType::String}, {"value", ArgType::Any, true}},
                 [stores](const json::Object& args, std::string_view raw, auto reply) {
                   std::string file = string_arg(args, "file");
                   auto store = stores->find(file);
                   if (!store) {
                     reply(std::unexpected(store.error()));
                     return;
                   }
                   // The value goes in as its raw JSON text; an absent value stores null.
                   auto set = (*store)->set(string_arg(args, "key"), member_json(raw, "value").value_or("null"));
                   if (!set) {
                     reply(std::unexpected(set.error()));
                     return;
                   }
                   // Only a successful set schedules a save.
                   stores->schedule_save(file);
                   reply(std::string("null"));
                 });
  facilities.add("store.save", {{"file", ArgType::String}},
                 [stores](const json::Object& args, std::string_view, auto reply) {
                   auto saved = stores->save_now(string_arg(args, "file"));
                   if (!saved) {
                     reply(std::unexpected(saved.error()));
                   } else {
                     reply(std::string("null"));
                   }
                 });
}

}  // namespace dravo::gtk
