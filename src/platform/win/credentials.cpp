#include "platform/win/credentials.hpp"

#include <windows.h>
#include <wincred.h>

#include "app/config.hpp"
#include "bridge/json.hpp"
#include "platform/win/paths.hpp"

namespace dravo::win {
namespace {

std::expected<std::wstring, std::string> wide_target(std::string_view account) {
  if (account.empty()) return std::unexpected(std::string("The credential needs an account name"));
  auto target = widen(credential_target(account));
  if (!target) return std::unexpected(std::string("The account name is not valid UTF-8"));
  return *target;
}

std::string failure(std::string_view what, DWORD err) {
  return "Cannot " + std::string(what) + " the Windows Credential Manager: " + error_text(err);
}

std::string text_arg(const json::Object& args, std::string_view key) {
  auto it = args.find(key);
  return it != args.end() && it->second.kind == json::Kind::String ? it->second.text : std::string();
}

CommandResult as_null(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return std::string("null");
}

}  // namespace

std::string credential_target(std::string_view account) {
  return std::string(config::app_id) + ".Credential:" + std::string(account);
}

std::expected<std::optional<std::string>, std::string> read_credential(std::string_view account) {
  auto target = wide_target(account);
  if (!target) return std::unexpected(target.error());
  PCREDENTIALW found = nullptr;
  if (!::CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &found)) {
    DWORD err = ::GetLastError();
    if (err == ERROR_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(failure("read from", err));
  }
  std::string secret(reinterpret_cast<const char*>(found->CredentialBlob), found->CredentialBlobSize);
  ::SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
  ::CredFree(found);
  return std::optional<std::string>(std::move(secret));
}

std::expected<void, std::string> write_credential(std::string_view account, std::string_view secret) {
  auto target = wide_target(account);
  if (!target) return std::unexpected(target.error());
  auto user = widen(account);
  if (secret.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    return std::unexpected("The secret is longer than the Windows Credential Manager holds (" +
                           std::to_string(CRED_MAX_CREDENTIAL_BLOB_SIZE) + " bytes)");
  }
  std::string blob(secret);
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target->data();
  cred.UserName = user->data();
  cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  // Kept for this user on this machine; not carried to other machines with a roaming profile.
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  BOOL ok = ::CredWriteW(&cred, 0);
  DWORD err = ok ? 0 : ::GetLastError();
  ::SecureZeroMemory(blob.data(), blob.size());
  if (!ok) return std::unexpected(failure("write to", err));
  return {};
}

std::expected<void, std::string> delete_credential(std::string_view account) {
  auto target = wide_target(account);
  if (!target) return std::unexpected(target.error());
  if (!::CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) {
    DWORD err = ::GetLastError();
    if (err != ERROR_NOT_FOUND) return std::unexpected(failure("delete from", err));
  }
  return {};
}

void add_credential_facilities(FacilityRegistry& facilities) {
  using Reply = FacilityRegistry::Reply;
  facilities.add("credentials.backend", {},
                 [](const json::Object&, std::string_view, Reply reply) { reply(std::string("\"keyring\"")); });
  facilities.add("credentials.get", {{"account", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   auto secret = read_credential(text_arg(args, "account"));
                   if (!secret) return reply(std::unexpected(secret.error()));
                   reply(*secret ? json::quote(**secret) : std::string("null"));
                 });
  facilities.add("credentials.set", {{"account", ArgType::String}, {"secret", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   reply(as_null(write_credential(text_arg(args, "account"), text_arg(args, "secret"))));
                 });
  facilities.add("credentials.delete", {{"account", ArgType::String}},
                 [](const json::Object& args, std::string_view, Reply reply) {
                   reply(as_null(delete_credential(text_arg(args, "account"))));
                 });
}

}  // namespace dravo::win
