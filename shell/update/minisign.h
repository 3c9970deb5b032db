// minisign public keys and signatures (https://jedisct1.github.io/minisign/),
// verified with libsodium.
//
// A signature file has four lines: an untrusted comment, the signature line
// (base64 of the two-byte algorithm, the 8-byte key id and the 64-byte
// Ed25519 signature), the trusted comment, and the global signature (Ed25519
// over the signature bytes followed by the trusted comment). With the "ED"
// algorithm the signed message is the BLAKE2b-512 hash of the file.
//
// Only "ED" (prehashed) signatures are accepted. The legacy "Ed" form signs
// the whole file, so checking it would mean holding a whole archive in memory;
// every current minisign signs "ED" by default, and `minisign -V -H` makes the
// same choice.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace korvel::update {

inline constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;
inline constexpr std::size_t kFileDigestBytes = 64;  // BLAKE2b-512
inline constexpr std::size_t kMaxTrustedCommentBytes = 1024;

using KeyId = std::array<std::uint8_t, kKeyIdBytes>;
using FileDigest = std::array<std::uint8_t, kFileDigestBytes>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, kEd25519PublicKeyBytes> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  KeyId key_id{};
  std::array<std::uint8_t, kEd25519SignatureBytes> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, kEd25519SignatureBytes> global_signature{};
};

// Accepts a public-key file's text (comment line and key line), the base64 of
// such a file (how the key is kept as a build setting), or the key line alone
// (what `minisign -P` takes).
Expected<PublicKey> parse_public_key(std::string_view text);

// Accepts a signature file's text (lines ending in "\n" or "\r\n", an optional
// final line break, nothing after the fourth line) or the base64 of it.
Expected<Signature> parse_signature(std::string_view text);

// The key id as minisign prints it (16 upper-case hex digits).
std::string key_id_text(const KeyId& id);

// Plain Ed25519 verification (RFC 8032); both checks below go through it.
bool ed25519_verify(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key,
                    std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, kEd25519SignatureBytes> signature);

// What can be checked without the file: the algorithm, the key id and the
// global signature over the signature and the trusted comment.
Status check_signature(const Signature& signature, const PublicKey& key);

// The file's BLAKE2b-512 hash against the signature (after check_signature).
Status check_file_digest(const Signature& signature, const PublicKey& key,
                         const FileDigest& digest);

// Hashes a file as it streams past (BLAKE2b-512).
class FileHasher {
 public:
  FileHasher();
  void update(std::span<const std::uint8_t> bytes);
  FileDigest finish();

 private:
  alignas(64) std::array<std::uint8_t, 384> state_{};
};

// check_signature and check_file_digest for a file on disk.
Status verify_file(const std::filesystem::path& file, const Signature& signature,
                   const PublicKey& key);

// What the trusted comment of a release signature names: tab- or
// space-separated "key:value" fields, of which "version:" and "platform:"
// must each appear exactly once (others, such as minisign's "timestamp:" and
// "file:", are allowed).
struct SignedRelease {
  std::string version;
  std::string platform;
};
Expected<SignedRelease> parse_trusted_comment(std::string_view comment);

}  // namespace korvel::update
