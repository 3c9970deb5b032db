/*
 * Reads minisign public keys and signatures and checks downloaded files against them with
 * libsodium. A key or signature may be given as its file text or the base64 of that text, and a
 * key also as its bare key line. Parsing splits the key id and Ed25519 bytes out of the base64
 * lines. Only prehashed signatures pass: the global signature over the file signature plus trusted
 * comment is verified first, then the file signature over the BLAKE2b digest that FileHasher
 * builds. parse_trusted_comment reads the version: and platform: fields out of that comment.
 */
#include "minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <tuple>
#include <vector>

namespace korvel::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;

// The casts in FileHasher place libsodium's hash state in fixed storage; this stops the build if
// that state outgrows 384 bytes or 64-byte alignment.
static_assert(sizeof(crypto_generichash_state) <= 384 && alignof(crypto_generichash_state) <= 64,
              "FileHasher's storage must hold libsodium's hash state");

// The function-local static runs sodium_init once, even with several threads; the functions here
// that reach libsodium call this first.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  static_cast<void>(ready);
}

// Strict base64 (with padding) of exactly `size` bytes.
bool decode_base64(std::string_view text, std::uint8_t* out, std::size_t size) {
  ensure_sodium();
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  return end == text.data() + text.size() && length == size;
}

// Any strict base64 text (used for the base64 forms of whole files).
std::optional<std::string> decode_base64_text(std::string_view text) {
  ensure_sodium();
  // Leaves room for three bytes per four characters plus slack: 8 characters give a 9-byte buffer,
  // of which at most 6 bytes remain after the resize.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits into lines ("\n" or "\r\n"); a final line break ends the last line
// rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The line decodes to two algorithm bytes, then the key id, then the Ed25519 key. Only the "Ed"
// tag is accepted for keys.
Expected<PublicKey> parse_key_line(std::string_view line) {
  std::array<std::uint8_t, kAlgorithmBytes + kKeyIdBytes + kEd25519PublicKeyBytes> raw{};
  if (!decode_base64(line, raw.data(), raw.size())) {
    return fail("the update key is not valid base64 of a minisign public key");
  }
  if (raw[0] != 'E' || raw[1] != 'd') return fail("the update key is not an Ed25519 key");
  PublicKey key;
  std::copy_n(raw.begin() + kAlgorithmBytes, kKeyIdBytes, key.key_id.begin());
  std::copy_n(raw.begin() + kAlgorithmBytes + kKeyIdBytes, kEd25519PublicKeyBytes, key.key.begin());
  return key;
}

Expected<PublicKey> parse_key_file(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 2) return fail("the update key file must have exactly two lines");
  if (!starts_with(lines[0], kUntrustedPrefix)) {
    return fail("the update key file does not start with an untrusted comment");
  }
  return parse_key_line(lines[1]);
}

Expected<Signature> parse_signature_file(std::string_view text) {
  const auto lines = split_lines(text);
  // The four lines, in order, are: untrusted comment, signature line, trusted comment, global
  // signature. The untrusted comment's text is otherwise ignored.
  if (lines.size() < 4) return fail("the signature is truncated (fewer than four lines)");
  if (lines.size() > 4) return fail("the signature has text after its fourth line");
  if (!starts_with(lines[0], kUntrustedPrefix)) {
    return fail("the signature does not start with an untrusted comment");
  }
  if (!starts_with(lines[2], kTrustedPrefix)) {
    return fail("the signature's third line is not a trusted comment");
  }
  std::array<std::uint8_t, kAlgorithmBytes + kKeyIdBytes + kEd25519SignatureBytes> raw{};
  if (!decode_base64(lines[1], raw.data(), raw.size())) {
    return fail("the signature line is not valid base64 of a minisign signature");
  }
  Signature signature;
  // "ED" marks a signature over the file's hash and "Ed" one over the raw file; both parse here,
  // and check_signature decides.
  if (raw[0] == 'E' && raw[1] == 'D') {
    signature.prehashed = true;
  } else if (raw[0] == 'E' && raw[1] == 'd') {
    signature.prehashed = false;
  } else {
    return fail("the signature uses an unknown algorithm");
  }
  std::copy_n(raw.begin() + kAlgorithmBytes, kKeyIdBytes, signature.key_id.begin());
  std::copy_n(raw.begin() + kAlgorithmBytes + kKeyIdBytes, kEd25519SignatureBytes,
              signature.signature.begin());
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  if (signature.trusted_comment.size() > kMaxTrustedCommentBytes) {
    return fail("the signature's trusted comment is too long");
  }
  if (!decode_base64(lines[3], signature.global_signature.data(),
                     signature.global_signature.size())) {
    return fail("the global signature is not valid base64 of an Ed25519 signature");
  }
  return signature;
}

}  // namespace

Expected<PublicKey> parse_public_key(std::string_view text) {
  // A newline means key file text, and 56 characters without one are taken as the bare key line.
  // Anything else must be base64 that decodes to text containing a newline.
  if (text.find('\n') != std::string_view::npos) return parse_key_file(text);
  if (text.size() == 56) return parse_key_line(text);
  const auto file = decode_base64_text(text);
  if (!file || file->find('\n') == std::string::npos) {
    return fail("the update key is neither a minisign public key nor the base64 of one");
  }
  return parse_key_file(*file);
}

Expected<Signature> parse_signature(std::string_view text) {
  if (text.empty()) return fail("the signature is empty");
  // Text that starts with the untrusted comment prefix or holds a newline is a signature file.
  // Otherwise it is decoded as base64 of one, and the decoded text must pass the same four-line
  // check.
  if (starts_with(text, kUntrustedPrefix) || text.find('\n') != std::string_view::npos) {
    return parse_signature_file(text);
  }
  const auto file = decode_base64_text(text);
  if (!file) return fail("the signature is neither a minisign signature nor the base64 of one");
  return parse_signature_file(*file);
}

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string text;
  char digits[3];
  // Bytes are printed last to first as two uppercase hex digits, so an id whose last byte is 0xAB
  // yields text starting with "AB".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    text += digits;
  }
  return text;
}

bool ed25519_verify(std::span<const std::uint8_t, kEd25519PublicKeyBytes> key,
                    std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t, kEd25519SignatureBytes> signature) {
  ensure_sodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

Status check_signature(const Signature& signature, const PublicKey& key) {
  if (!signature.prehashed) {
    return "legacy minisign signatures (\"Ed\") are not accepted; sign with a current minisign";
  }
  if (signature.key_id != key.key_id) {
    return "the update was signed with key " + key_id_text(signature.key_id) + ", not with key " +
           key_id_text(key.key_id);
  }
  // The global signature covers the file signature bytes followed by the trusted comment text, so
  // any change to the comment, such as its version, fails here.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key.key, global, signature.global_signature)) {
    return "the update's signature is not valid (its trusted comment or signature was changed)";
  }
  return std::nullopt;
}

Status check_file_digest(const Signature& signature, const PublicKey& key,
                         const FileDigest& digest) {
  // The global check runs first, so a wrong key id or altered comment is reported before the file
  // digest is compared.
  if (auto error = check_signature(signature, key)) return error;
  if (!ed25519_verify(key.key, digest, signature.signature)) {
    return "the downloaded update does not match its signature";
  }
  return std::nullopt;
}

FileHasher::FileHasher() {
  ensure_sodium();
  // Keyless BLAKE2b with kFileDigestBytes of output. update may be called any number of times
  // before finish fills the digest.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          kFileDigestBytes);
}

void FileHasher::update(std::span<const std::uint8_t> bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                            bytes.data(), bytes.size());
}

FileDigest FileHasher::finish() {
  FileDigest digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                           digest.data(), digest.size());
  return digest;
}

Status verify_file(const std::filesystem::path& file, const Signature& signature,
                   const PublicKey& key) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file.string();
  FileHasher hasher;
  std::vector<char> buffer(1 << 16);
  // The last read returns fewer bytes and sets eof, and those gcount bytes are still hashed; a
  // read of zero bytes adds nothing.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.update({reinterpret_cast<const std::uint8_t*>(buffer.data()), got});
  }
  // bad() separates a real read error from the end of file that normally stops the loop.
  if (in.bad()) return "cannot read " + file.string();
  return check_file_digest(signature, key, hasher.finish());
}

// Fields are split on spaces and tabs. For "timestamp:1 version:0.2.0\tplatform:linux-x86_64" the
// version is 0.2.0 and the platform is linux-x86_64. Unknown fields are ignored, and a repeated
// version: or platform: field fails.
Expected<SignedRelease> parse_trusted_comment(std::string_view comment) {
  SignedRelease release;
  bool has_version = false;
  bool has_platform = false;
  std::size_t start = 0;
  // Using <= lets a comment that ends in a separator, or an empty comment, still yield a final
  // empty field, which matches no name.
  while (start <= comment.size()) {
    auto end = comment.find_first_of("\t ", start);
    if (end == std::string_view::npos) end = comment.size();
    const auto field = comment.substr(start, end - start);
    for (auto [name, value, seen] :
         {std::tuple{std::string_view("version:"), &release.version, &has_version},
          std::tuple{std::string_view("platform:"), &release.platform, &has_platform}}) {
      if (!starts_with(field, name)) continue;
      if (*seen) return fail("the signed comment names more than one " + std::string(name));
      *seen = true;
      *value = std::string(field.substr(name.size()));
    }
    start = end + 1;
  }
  if (!has_version || release.version.empty()) {
    return fail("the signed comment does not name the version");
  }
  if (!has_platform || release.platform.empty()) {
    return fail("the signed comment does not name the platform");
  }
  return release;
}

}  // namespace korvel::update
