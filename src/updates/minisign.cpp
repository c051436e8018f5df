#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace dravo::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t at = text.find('\n');
    std::string_view line = text.substr(0, at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view from) {
  std::memcpy(out.data(), from.data(), N);
}

std::expected<PublicKey, std::string> key_from_line(std::string_view line) {
  auto raw = base64_decode(line);
  if (!raw || raw->size() != 42) return std::unexpected("the update key is not a minisign public key");
  if (raw->substr(0, 2) != "Ed") return std::unexpected("the update key is not an Ed25519 minisign key");
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

std::expected<Signature, std::string> signature_from_file(std::string_view file) {
  auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected("the update signature is not a minisign signature");
  }
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64) {
    return std::unexpected("the update signature is damaged");
  }
  Signature out;
  std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg == "ED") {
    out.kind = SignatureKind::Prehashed;
  } else if (alg == "Ed") {
    out.kind = SignatureKind::Legacy;
  } else {
    return std::unexpected("the update signature uses an unknown algorithm");
  }
  copy_into(out.key_id, std::string_view(*sig).substr(2, 8));
  copy_into(out.signature, std::string_view(*sig).substr(10, 64));
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(out.global_signature, *global);
  return out;
}

bool ed25519_ok(const std::array<std::uint8_t, 64>& sig, std::string_view message, const PublicKey& key) {
  return crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

std::string blake2b_512(std::string_view data) {
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  // Streamed in slices, as minisign hashes a file.
  constexpr std::size_t kSlice = 1 << 16;
  for (std::size_t at = 0; at < data.size(); at += kSlice) {
    std::size_t n = std::min(kSlice, data.size() - at);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(data.data() + at), n);
  }
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
  return hash;
}

}  // namespace

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string base64_encode(std::string_view data) {
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (!sodium_ready()) return std::unexpected("the cryptography library could not start");
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \r\n\t", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected("not valid Base64");
  }
  out.resize(len);
  return out;
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = id.size(); i-- > 0;) {
    out += kHex[id[i] >> 4];
    out += kHex[id[i] & 0xF];
  }
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text) {
  auto file = base64_decode(base64_text);
  if (file && std::string_view(*file).starts_with(kUntrusted)) {
    auto lines = lines_of(*file);
    if (lines.size() < 2) return std::unexpected("the update key is not a minisign public key");
    return key_from_line(lines[1]);
  }
  return key_from_line(base64_text);
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  if (text.starts_with(kUntrusted)) return signature_from_file(text);
  auto file = base64_decode(text);
  if (!file) return std::unexpected("the update signature is not Base64 text");
  return signature_from_file(*file);
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!sodium_ready()) return std::unexpected("the cryptography library could not start");
  if (signature.key_id != key.key_id) {
    return std::unexpected("the package was signed with key " + key_id_text(signature.key_id) +
                           ", not with the update key " + key_id_text(key.key_id));
  }
  bool file_ok = signature.kind == SignatureKind::Prehashed ? ed25519_ok(signature.signature, blake2b_512(data), key)
                                                            : ed25519_ok(signature.signature, data, key);
  if (!file_ok) return std::unexpected("the package does not match its signature");
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_ok(signature.global_signature, global, key)) {
    return std::unexpected("the signature's trusted comment does not match its signature");
  }
  return {};
}

}  // namespace dravo::updates
