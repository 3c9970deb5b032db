/*
 * Checks minisign parsing and verification against signatures made by TestKey. A table of altered
 * signature texts and files is run through the same steps the updater takes, each outcome matched
 * against a fragment of the expected error; further tests cover the accepted public-key forms, the
 * trusted-comment fields and the RFC 8032 vectors, both directly through ed25519_verify and
 * wrapped as minisign keys and signatures. Errors are matched by substring, so a reworded message
 * needs its fragment changed here too.
 */
#include "minisign.h"

#include <gtest/gtest.h>

#include <functional>

#include "signing.h"

namespace korvel::update {
namespace {

using testing::from_hex;
using testing::TestKey;
using testing::to_base64;

// key_id_text prints these bytes from last to first, so the id reads "FEDCBA9876543210".
const KeyId kId = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
const std::string kFile = "an update archive\n";
// Used as the trusted comment of most signatures here; it mixes tab and space separators around
// the required version: and platform: fields.
const std::string kComment =
    "timestamp:1700000000\tfile:update.tar.gz\tversion:0.2.0 platform:linux-x86_64";

// A seed of 32 bytes of 7 gives the same key pair on every run; the "other key" case uses a seed
// of 8s under the same id.
TestKey key_a() { return TestKey::from_seed(std::vector<std::uint8_t>(32, 7), kId); }

// What the updater does with a signature text and a file.
Status verify(const std::string& signature_text, const PublicKey& key, const std::string& file) {
  const auto signature = parse_signature(signature_text);
  if (!signature) return signature.error();
  FileHasher hasher;
  hasher.update({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
  // check_signature is not called here, so every expected error in the table, including the legacy
  // and key-id ones, comes from parse_signature or check_file_digest.
  return check_file_digest(*signature, key, hasher.finish());
}

// Splits on line feeds without keeping them; join adds one after each line, so join(lines_of(s))
// gives back a text that ends in a line break.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Decodes line `index`, lets `change` alter the bytes, encodes it again.
std::string rewrite_line(const std::string& text, std::size_t index,
                         const std::function<void(std::vector<std::uint8_t>&)>& change) {
  auto lines = lines_of(text);
  // A base64 line never decodes to more bytes than it has characters, so its size is enough room,
  // and length then trims to what was decoded.
  std::vector<std::uint8_t> raw(lines[index].size());
  std::size_t length = 0;
  sodium_base642bin(raw.data(), raw.size(), lines[index].data(), lines[index].size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  raw.resize(length);
  change(raw);
  lines[index] = to_base64(raw.data(), raw.size());
  return join(lines);
}

struct Case {
  const char* name;
  std::function<std::string(const std::string& signature)> signature;  // from the valid one
  std::function<std::string(const std::string& file)> file;
  const char* error;  // nullptr: accepted
};

TEST(Minisign, SignatureTable) {
  const TestKey key = key_a();
  const auto public_key = parse_public_key(key.public_key_file());
  ASSERT_TRUE(public_key) << public_key.error();
  // The untouched signature the cases derive from; cases that need another key, algorithm or
  // comment sign afresh and ignore it.
  const std::string valid = key.sign(kFile, kComment);
  auto same = [](const std::string& s) { return s; };
  auto flip_in_text = [](std::string s, std::size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x01);
    return s;
  };

  const Case cases[] = {
      {"valid ED", same, same, nullptr},
      {"CRLF line ends",
       [](const std::string& s) {
         // Turns each line feed, the final one included, into CR LF.
         std::string out;
         for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return out;
       },
       same, nullptr},
      {"no final line break", [](const std::string& s) { return s.substr(0, s.size() - 1); }, same,
       nullptr},
      {"base64 of the file", [](const std::string& s) { return to_base64(s); }, same, nullptr},
      {"legacy Ed is refused", [&](const std::string&) { return key.sign(kFile, kComment, "Ed"); },
       same, "legacy"},
      {"wrong key id",
       [](const std::string& s) { return rewrite_line(s, 1, [](auto& raw) { raw[2] ^= 0xff; }); },
       same, "signed with key"},
      {"other key with the same id",
       [&](const std::string&) {
         // The key id still matches the loaded key, so the id check passes and the refusal must
         // come from the signature itself, hence "not valid" rather than "signed with key".
         return TestKey::from_seed(std::vector<std::uint8_t>(32, 8), kId).sign(kFile, kComment);
       },
       same, "not valid"},
      {"flipped bit in the file", same, [&](const std::string& f) { return flip_in_text(f, 3); },
       "does not match"},
      {"flipped bit in the signature",
       [](const std::string& s) { return rewrite_line(s, 1, [](auto& raw) { raw[40] ^= 0x04; }); },
       same, "not valid"},
      {"flipped bit in the trusted comment",
       [&](const std::string& s) {
         // Changes a character near the end of the trusted comment; only the global signature
         // covers that text.
         auto lines = lines_of(s);
         lines[2] = flip_in_text(lines[2], lines[2].size() - 3);
         return join(lines);
       },
       same, "not valid"},
      {"flipped bit in the global signature",
       [](const std::string& s) { return rewrite_line(s, 3, [](auto& raw) { raw[5] ^= 0x80; }); },
       same, "not valid"},
      {"empty", [](const std::string&) { return std::string(); }, same, "empty"},
      {"three lines",
       [](const std::string& s) {
         // Drops the global signature line, leaving three lines.
         auto lines = lines_of(s);
         lines.pop_back();
         return join(lines);
       },
       same, "truncated"},
      {"signature line cut short",
       [](const std::string& s) {
         // The signature line is 100 base64 characters (2 + 8 + 64 = 74 bytes); its first 60
         // decode to only 45 bytes.
         auto lines = lines_of(s);
         lines[1] = lines[1].substr(0, 60);
         return join(lines);
       },
       same, "not valid base64"},
      {"signature line too long",
       [](const std::string& s) { return rewrite_line(s, 1, [](auto& raw) { raw.push_back(0); }); },
       same, "not valid base64"},
      {"bad base64 character",
       [](const std::string& s) {
         // '*' is outside the base64 alphabet.
         auto lines = lines_of(s);
         lines[1][10] = '*';
         return join(lines);
       },
       same, "not valid base64"},
      {"base64 without padding",
       [](const std::string& s) {
         // The global signature's 64 bytes encode to 88 characters ending in "==", and the padding
         // is required.
         auto lines = lines_of(s);
         while (lines[3].back() == '=') lines[3].pop_back();
         return join(lines);
       },
       same, "not valid base64"},
      {"unknown algorithm",
       [](const std::string& s) { return rewrite_line(s, 1, [](auto& raw) { raw[1] = 'X'; }); },
       same, "unknown algorithm"},
      {"no untrusted comment", [](const std::string& s) { return "hello" + s; }, same,
       "untrusted comment"},
      {"no trusted comment prefix",
       [](const std::string& s) {
         // The line no longer starts with the "trusted comment: " prefix.
         auto lines = lines_of(s);
         lines[2] = "comment: " + lines[2];
         return join(lines);
       },
       same, "trusted comment"},
      {"extra line", [](const std::string& s) { return s + "extra\n"; }, same, "after its fourth"},
      {"extra blank line", [](const std::string& s) { return s + "\n"; }, same, "after its fourth"},
      {"trusted comment too long",
       [&](const std::string&) { return key.sign(kFile, kComment + std::string(2000, 'x')); }, same,
       "too long"},
  };
  // SCOPED_TRACE names the case in any failure; the ASSERT_TRUE ends the whole test at the first
  // case that wrongly passes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = verify(c.signature(valid), *public_key, c.file(kFile));
    if (c.error == nullptr) {
      // The message after << is evaluated only when the expectation fails, which is exactly when
      // status holds a string.
      EXPECT_FALSE(status) << *status;
    } else {
      ASSERT_TRUE(status);
      EXPECT_NE(status->find(c.error), std::string::npos) << *status;
    }
  }
}

TEST(Minisign, PublicKeyForms) {
  const TestKey key = key_a();
  const std::string file = key.public_key_file();
  // The file text, its base64, and the bare key line must all yield the same id and key.
  for (const std::string& form : {file, to_base64(file), key.key_line()}) {
    const auto parsed = parse_public_key(form);
    ASSERT_TRUE(parsed) << form << ": " << parsed.error();
    EXPECT_EQ(parsed->key_id, kId);
    EXPECT_EQ(parsed->key, key.public_key);
  }
  // The build setting's form: 152 base64 characters for a two-line file.
  EXPECT_EQ(to_base64("untrusted comment: minisign public key: " + key_id_text(kId) + "\n" +
                      key.key_line() + "\n")
                .size(),
            152u);
  // The 152 above comes from a 57-byte comment line (40 + 16 hex digits + line feed) plus the
  // 56-character key line and its line feed, 114 bytes in all, which base64 writes as 38 groups of
  // 4.
  EXPECT_EQ(key_id_text(kId), "FEDCBA9876543210");

  const auto line = key.key_line();
  // key_line writes "Ed"; the same bytes under "ED" must be refused as a public key.
  std::vector<std::uint8_t> other_algorithm = {'E', 'D'};
  other_algorithm.insert(other_algorithm.end(), kId.begin(), kId.end());
  other_algorithm.insert(other_algorithm.end(), key.public_key.begin(), key.public_key.end());
  EXPECT_FALSE(parse_public_key(to_base64(other_algorithm.data(), other_algorithm.size())));
  EXPECT_FALSE(parse_public_key(""));
  EXPECT_FALSE(parse_public_key("not base64 at all!"));
  // 40 characters decode to 30 bytes, short of the 42 a key line holds.
  EXPECT_FALSE(parse_public_key(line.substr(0, 40)));
  EXPECT_FALSE(parse_public_key(file + "extra\n"));
  // The first line lacks the "untrusted comment:" prefix.
  EXPECT_FALSE(parse_public_key("comment\n" + line + "\n"));
}

TEST(Minisign, TrustedCommentNamesVersionAndPlatform) {
  const auto ok = parse_trusted_comment(kComment);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->version, "0.2.0");
  EXPECT_EQ(ok->platform, "linux-x86_64");
  // An empty value, as in "version: ", is refused with an error naming the field, as is a field
  // that is absent or repeated.
  struct Bad {
    const char* comment;
    const char* error;
  } bad[] = {
      {"timestamp:1 file:x", "version"},
      {"version:0.2.0", "platform"},
      {"version: platform:linux-x86_64", "version"},
      {"version:0.2.0 version:0.3.0 platform:linux-x86_64", "more than one"},
      {"version:0.2.0 platform:linux-x86_64\tplatform:darwin-aarch64", "more than one"},
  };
  for (const auto& b : bad) {
    const auto parsed = parse_trusted_comment(b.comment);
    ASSERT_FALSE(parsed) << b.comment;
    EXPECT_NE(parsed.error().find(b.error), std::string::npos) << parsed.error();
  }
}

// RFC 8032 section 7.1, tests 1 to 3.
struct Rfc8032Vector {
  const char* secret;
  const char* public_key;
  const char* message;
  const char* signature;
};
// Hex of secret, public key, message and signature; the messages are zero, one and two bytes long.
constexpr Rfc8032Vector kRfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
     "c6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Minisign, Rfc8032VectorsThroughTheVerifier) {
  for (const auto& v : kRfc8032) {
    SCOPED_TRACE(v.public_key);
    const auto pk = from_hex(v.public_key);
    const auto message = from_hex(v.message);
    auto signature = from_hex(v.signature);
    // from_hex returns vectors, so the fixed-extent spans that ed25519_verify takes are built from
    // their data explicitly.
    std::span<const std::uint8_t, 32> pk_span(pk.data(), 32);
    EXPECT_TRUE(
        ed25519_verify(pk_span, message, std::span<const std::uint8_t, 64>(signature.data(), 64)));
    auto flipped = signature;
    flipped[0] ^= 1;
    EXPECT_FALSE(
        ed25519_verify(pk_span, message, std::span<const std::uint8_t, 64>(flipped.data(), 64)));
    // The same signature must not verify a message with one byte appended.
    auto longer = message;
    longer.push_back(0);
    EXPECT_FALSE(
        ed25519_verify(pk_span, longer, std::span<const std::uint8_t, 64>(signature.data(), 64)));

    // The vector's key pair signs a release; its public key, in minisign form,
    // verifies it along the updater's whole path, and the legacy form (which
    // carries exactly the vector's signature) is refused by decision only.
    const TestKey key = TestKey::from_seed(from_hex(v.secret), kId);
    // from_seed must reproduce the vector's public key from its secret, or the checks below would
    // use a different key.
    ASSERT_EQ(std::vector<std::uint8_t>(key.public_key.begin(), key.public_key.end()), pk);
    const std::string file(message.begin(), message.end());
    const auto public_key = parse_public_key(key.public_key_file());
    ASSERT_TRUE(public_key);
    // A Status that is empty means success, so EXPECT_FALSE asserts the release verifies.
    EXPECT_FALSE(verify(key.sign(file, kComment), *public_key, file));
    const auto legacy = parse_signature(key.sign(file, kComment, "Ed"));
    ASSERT_TRUE(legacy);
    // Ed25519 signing is deterministic and "Ed" signs the file bytes themselves, so the legacy
    // line carries exactly the vector's signature.
    EXPECT_EQ(std::vector<std::uint8_t>(legacy->signature.begin(), legacy->signature.end()),
              signature);
    // The signature is otherwise valid, so the refusal rests on the algorithm alone.
    const auto refused = check_signature(*legacy, *public_key);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("legacy"), std::string::npos);
  }
}

}  // namespace
}  // namespace korvel::update
