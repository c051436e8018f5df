#include "updates/manifest.hpp"

#include <rapidjson/document.h>

namespace dravo::updates {
namespace {

std::unexpected<std::string> bad(std::string_view why) {
  return std::unexpected("The update feed's manifest is invalid: " + std::string(why));
}

std::optional<std::string> string_member(const rapidjson::Value& obj, const char* key) {
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

bool is_https_url(std::string_view url) {
  if (url.size() <= 8) return false;
  std::string head(url.substr(0, 8));
  for (auto& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return head == "https://" && url[8] != '/';
}

std::expected<std::optional<Offer>, std::string> read_manifest(std::string_view json_text,
                                                               std::string_view current_version,
                                                               std::string_view platform) {
  rapidjson::Document doc;
  doc.Parse(json_text.data(), json_text.size());
  if (doc.HasParseError() || !doc.IsObject()) return bad("it is not a JSON object");
  auto version_text = string_member(doc, "version");
  if (!version_text) return bad("it has no version");
  auto version = parse_version(*version_text);
  if (!version) return bad(version.error());
  auto current = parse_version(current_version);
  if (!current) return std::unexpected("The running version is not readable: " + current.error());
  if (!is_newer(*version, *current)) return std::optional<Offer>{};

  auto platforms = doc.FindMember("platforms");
  if (platforms == doc.MemberEnd() || !platforms->value.IsObject()) return bad("it has no platforms");
  std::string key(platform);
  auto entry = platforms->value.FindMember(key.c_str());
  if (entry == platforms->value.MemberEnd() || !entry->value.IsObject()) {
    return std::unexpected("The update " + *version_text + " has no package for " + key);
  }
  Offer offer;
  offer.version = *version_text;
  offer.notes = string_member(doc, "notes");
  offer.pub_date = string_member(doc, "pub_date");
  auto url = string_member(entry->value, "url");
  auto signature = string_member(entry->value, "signature");
  if (!url || url->empty()) return bad("the " + key + " package has no url");
  if (!signature || signature->empty()) return bad("the " + key + " package has no signature");
  if (!is_https_url(*url)) return bad("the " + key + " package is not served over HTTPS");
  offer.url = std::move(*url);
  offer.signature = std::move(*signature);
  return std::optional<Offer>{std::move(offer)};
}

}  // namespace dravo::updates
