#include "platform/kv_store.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/win/paths.hpp"
// windows.h names GetObject as a macro for GetObjectW, which would rename rapidjson's GetObject.
#undef GetObject
#else
#include <sys/stat.h>
#endif

#include "app/config.hpp"
#include "commands/fs_files.hpp"
#include "commands/fs_names.hpp"

namespace dravo {
namespace {

/// Whether the store file exists: 0 when it does, ENOENT when it does not, another code (an errno,
/// or a Win32 error on Windows) when the system cannot say.
int store_file_state(const std::string& path) {
#ifdef _WIN32
  auto wide = win::system_path(path);
  if (!wide) return ERROR_INVALID_NAME;
  if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
  const DWORD err = ::GetLastError();
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? ENOENT : static_cast<int>(err);
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
#endif
}

}  // namespace

KvStore::KvStore(std::string path) : m_path(std::move(path)) { m_doc.SetObject(); }

std::expected<void, std::string> KvStore::load(std::string_view defaults_json) {
  rapidjson::Document defaults;
  defaults.Parse(defaults_json.data(), defaults_json.size());
  if (defaults.HasParseError() || !defaults.IsObject()) defaults.SetObject();

  m_doc.SetObject();
  const int state = store_file_state(m_path);
  if (state == 0) {
    auto text = fs::read_file(m_path);
    if (!text) return std::unexpected(text.error());
    rapidjson::Document stored;
    stored.Parse(text->data(), text->size());
    if (stored.HasParseError() || !stored.IsObject()) {
      return std::unexpected("the store file '" + m_path + "' is not a JSON object");
    }
    m_doc.Swap(stored);
  } else if (state != ENOENT) {
    return std::unexpected("cannot open the store file '" + m_path + "': " + fs::error_text(state));
  }
  for (auto& member : defaults.GetObject()) {
    if (!m_doc.HasMember(member.name)) {
      rapidjson::Value name(member.name, m_doc.GetAllocator());
      rapidjson::Value value(member.value, m_doc.GetAllocator());
      m_doc.AddMember(name, value, m_doc.GetAllocator());
    }
  }
  m_dirty = false;
  return {};
}

std::optional<std::string> KvStore::get(std::string_view key) const {
  auto it = m_doc.FindMember(rapidjson::StringRef(key.data(), key.size()));
  if (it == m_doc.MemberEnd()) return std::nullopt;
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
  it->value.Accept(writer);
  return std::string(buf.GetString(), buf.GetSize());
}

std::expected<void, std::string> KvStore::set(std::string_view key, std::string_view value_json) {
  rapidjson::Document value(&m_doc.GetAllocator());
  value.Parse(value_json.data(), value_json.size());
  if (value.HasParseError()) return std::unexpected(std::string("the value is not valid JSON"));
  auto it = m_doc.FindMember(rapidjson::StringRef(key.data(), key.size()));
  if (it != m_doc.MemberEnd()) {
    it->value.CopyFrom(value, m_doc.GetAllocator());
  } else {
    rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), m_doc.GetAllocator());
    rapidjson::Value copy(value, m_doc.GetAllocator());
    m_doc.AddMember(name, copy, m_doc.GetAllocator());
  }
  m_dirty = true;
  return {};
}

std::expected<void, std::string> KvStore::save() {
  if (!m_dirty) return {};
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
  m_doc.Accept(writer);
  auto slash = m_path.find_last_of(fs::path_separators);
  if (slash != std::string::npos && slash > 0) {
    if (int err = fs::make_dirs(m_path.substr(0, slash))) return std::unexpected(fs::error_text(err));
  }
  if (int err = fs::replace_atomically(fs::resolve_links(m_path), std::string_view(buf.GetString(), buf.GetSize()))) {
    return std::unexpected("cannot write the store file '" + m_path + "': " + fs::error_text(err));
  }
  m_dirty = false;
  return {};
}

#ifdef _WIN32
// %APPDATA%\Dravo: the roaming profile's application data, which follows the user between
// machines as the session should.
std::string data_folder() {
  std::string base;
  PWSTR known = nullptr;
  if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK) {
    base = win::narrow(known);
  } else {
    wchar_t temp[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    base = win::narrow(std::wstring_view(temp, n));
  }
  ::CoTaskMemFree(known);
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base + "\\" + std::string(config::product_name);
}

// A store name is one plain Windows file name: no folder ("\\" or "/"), no drive or alternate
// data stream (":"), no name the system reserves (CON, NUL, a trailing dot...).
bool valid_store_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  return !win::reserved_name_reason(name);
}
#else
std::string data_folder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/" + std::string(config::app_id);
}

bool valid_store_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

#endif

}  // namespace dravo
