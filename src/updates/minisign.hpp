#pragma once
// Verification of minisign signatures (Ed25519) with libsodium. Portable; no GTK.
//
// A public key is the Base64 text of a minisign public-key file (an untrusted comment line and a
// key line); its key line is "Ed", an 8-byte key id and the 32-byte key. A signature is the Base64
// text of a signature file: an untrusted comment, the signature line ("ED" for a signature over
// the file's BLAKE2b-512 hash, legacy "Ed" for one over the file itself, then the key id and the
// 64-byte signature), the trusted comment, and the global signature over the signature bytes
// followed by the trusted comment.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace dravo::updates {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureKind { Prehashed, Legacy };

struct Signature {
  SignatureKind kind = SignatureKind::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

/// Reads a public key from the Base64 text of a public-key file, or from a bare key line.
[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_text);

/// Reads a signature from the Base64 text of a signature file, or from the file's text itself.
[[nodiscard]] std::expected<Signature, std::string> parse_signature(std::string_view text);

/// Checks `data` against `signature` and `key`: the key id, the signature over the file and the
/// global signature over the trusted comment. Fails with a sentence saying which check failed.
[[nodiscard]] std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                                      std::string_view data);

/// The key id as minisign prints it (16 upper-case hex digits).
[[nodiscard]] std::string key_id_text(const KeyId& id);

/// Base64 (standard alphabet, padded) of `data`; and the reverse, ignoring line breaks.
[[nodiscard]] std::string base64_encode(std::string_view data);
[[nodiscard]] std::expected<std::string, std::string> base64_decode(std::string_view text);

/// Makes libsodium ready; false when it cannot start (then nothing verifies).
[[nodiscard]] bool sodium_ready();

}  // namespace dravo::updates
