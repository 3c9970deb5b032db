// Imported material (a text, a Markdown note, a chat export in JSON, or a zip
// of such files) turned into plain text documents, with limits that keep a
// small archive from unpacking into a huge one.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::grow {

struct Document {
  std::string name;  // where it came from: the file name, "archive.zip › entry.md", or empty
  std::string text;  // plain text, one statement or paragraph per line
};

struct Limits {
  std::size_t max_entries = 2000;                   // members of an archive, any kind
  std::size_t max_entry_bytes = 8u * 1024 * 1024;   // one unpacked member
  std::size_t max_total_bytes = 32u * 1024 * 1024;  // all unpacked members together
};

enum class Format { text, markdown, json, zip };

struct Material {
  std::vector<Document> documents;
  std::string error;  // set when the material could not be read
};

// The format of a file from its content and name; nothing when it is none of
// the four (for example a binary file that is not an archive).
std::optional<Format> detect_format(std::string_view bytes, std::string_view filename);

// Reads a file's bytes. `stop` (when given) is checked while an archive is
// unpacked, so a shutdown does not wait for it.
Material read_material(std::string_view bytes, const std::string& filename, const Limits& limits,
                       const std::atomic<bool>* stop = nullptr);

// A pasted text: plain text, or a chat export when it is JSON.
Material read_text(const std::string& text);

// Plain text of one document of a known format.
std::string plain_text(std::string_view bytes, Format format);

bool valid_utf8(std::string_view s);

}  // namespace korvel::grow
