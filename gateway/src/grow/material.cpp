/*
 * Turns an upload or a pasted text into Material: a list of named plain-text documents, or an
 * error message. read_material picks the format from the bytes and the name. A zip is walked entry
 * by entry under the Limits on entry count, per-entry size and total unpacked size, and each
 * usable entry is converted like a lone file. plain_text does the conversion: Markdown loses
 * fences, tables and markup, JSON keeps only strings under text-like keys in objects attributed to
 * the user, and text passes through. Input that is not valid UTF-8 is refused for a lone file and
 * skipped inside an archive.
 */
#include "grow/material.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <memory>

#include "http/message.h"
#include "util/text.h"

namespace korvel::grow {

namespace {

using Json = nlohmann::json;

// Only the last path segment is used, and a name with no dot or only a leading dot has no
// extension; e.g. "notes/Plan.MD" gives "md".
std::string extension(std::string_view name) {
  auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return util::ascii_lower(name.substr(dot + 1));
}

std::optional<Format> format_of_extension(const std::string& ext) {
  if (ext == "zip") return Format::zip;
  if (ext == "json") return Format::json;
  if (ext == "md" || ext == "markdown") return Format::markdown;
  if (ext == "txt" || ext == "text") return Format::text;
  return std::nullopt;
}

bool looks_like_zip(std::string_view bytes) {
  // Checks "PK" followed by one of two fixed byte pairs, so an archive is recognised whatever the
  // file is called.
  return bytes.size() >= 4 && bytes.substr(0, 2) == "PK" &&
         (bytes.substr(2, 2) == std::string_view("\x03\x04", 2) ||
          bytes.substr(2, 2) == std::string_view("\x05\x06", 2));
}

// Members whose strings are what a person wrote; everything else in a chat
// export is metadata (ids, times, model names, titles).
bool text_member(const std::string& key) {
  return key == "text" || key == "content" || key == "parts" || key == "value" || key == "body" ||
         key == "message" || key == "prompt";
}

// Who wrote an exported message, when the object says so.
std::string speaker(const Json& obj) {
  // role and sender are checked before author, and an author object is searched the same way. The
  // result is lower-cased, and empty when no speaker is named.
  for (const char* key : {"role", "sender"}) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_string()) return util::ascii_lower(it->get<std::string>());
  }
  auto author = obj.find("author");
  if (author != obj.end() && author->is_object()) return speaker(*author);
  return "";
}

bool written_by_the_user(const std::string& who) {
  // An object naming no speaker counts as the user's and is descended into; only an object naming
  // another speaker is cut off, with everything inside it.
  return who.empty() || who == "user" || who == "human" || who == "me";
}

// Whether a string is kept depends on the key that led to it, carried down through arrays, and
// each object resets this by its own keys. E.g. {"role":"user","content":["hi"]} gives "hi\n",
// while the same with role "assistant" gives nothing.
void collect_strings(const Json& j, bool text_context, std::string& out) {
  if (j.is_string()) {
    if (!text_context) return;
    out += j.get_ref<const std::string&>();
    out += '\n';
  } else if (j.is_array()) {
    for (const auto& e : j) collect_strings(e, text_context, out);
  } else if (j.is_object()) {
    if (!written_by_the_user(speaker(j))) return;
    for (const auto& [key, value] : j.items()) collect_strings(value, text_member(key), out);
  }
}

std::string markdown_text(std::string_view md) {
  std::string out;
  bool fenced = false;
  std::size_t start = 0;
  while (start < md.size()) {
    std::size_t end = md.find('\n', start);
    if (end == std::string_view::npos) end = md.size();
    std::string line = util::trim(md.substr(start, end - start));
    start = end + 1;
    if (line.rfind("```", 0) == 0 || line.rfind("~~~", 0) == 0) {
      // A fence line toggles the skip, so an unclosed fence hides the rest of the document.
      fenced = !fenced;
      continue;
    }
    // Skips table rows, horizontal rules and lines inside fences.
    if (fenced || line.empty() || line[0] == '|' || line == "---" || line == "***") continue;
    // Strips one leading run of '#' and '>'; the run stops at the first other character, so in ">
    // ## Title" only the '>' goes.
    std::size_t i = 0;
    while (i < line.size() && (line[i] == '#' || line[i] == '>')) ++i;
    line = util::trim(std::string_view(line).substr(i));
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') &&
        line[1] == ' ') {
      line = util::trim(std::string_view(line).substr(2));
    } else {
      // A numbered item is digits, then '.' or ')', then a space, with text after it; "12) Buy
      // milk" becomes "Buy milk".
      std::size_t d = 0;
      while (d < line.size() && line[d] >= '0' && line[d] <= '9') ++d;
      if (d > 0 && d + 1 < line.size() && (line[d] == '.' || line[d] == ')') &&
          line[d + 1] == ' ') {
        line = util::trim(std::string_view(line).substr(d + 2));
      }
    }
    // Emphasis and code marks are removed wherever they occur, including inside words such as
    // snake_case.
    std::string plain;
    for (char c : line) {
      if (c != '*' && c != '_' && c != '`') plain.push_back(c);
    }
    if (!plain.empty()) out += plain + '\n';
  }
  return out;
}

// Frees the archive on every return path.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

Material read_zip(std::string_view bytes, const std::string& name, const Limits& limits,
                  const std::atomic<bool>* stop) {
  Material m;
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    m.error = "The archive could not be read.";
    return m;
  }
  // total counts bytes unpacked from all entries, including entries later dropped for bad UTF-8 or
  // empty text.
  std::size_t entries = 0, total = 0;
  archive_entry* entry = nullptr;
  std::string buffer;
  char block[64 * 1024];
  for (;;) {
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      m.error = "The archive could not be read.";
      return m;
    }
    // Every header counts toward max_entries, including directories and skipped files.
    if (++entries > limits.max_entries) {
      m.error = "The archive holds more than " + std::to_string(limits.max_entries) + " files.";
      return m;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* raw_path = archive_entry_pathname(entry);
    std::string path = raw_path ? raw_path : "";
    auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Skips the __MACOSX/ tree, hidden files and entries with no base name.
    if (path.rfind("__MACOSX/", 0) == 0 || base.empty() || base[0] == '.') continue;
    auto format = format_of_extension(extension(base));
    // An entry's format comes from its name alone, and nested archives are skipped.
    if (!format || *format == Format::zip) continue;
    buffer.clear();
    for (;;) {
      // Checked before each block, so a shutdown can interrupt even a large entry.
      if (stop && stop->load()) {
        m.error = "The import was stopped.";
        return m;
      }
      la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
      if (n == 0) break;
      if (n < 0) {
        m.error = "The archive could not be read: " + base;
        return m;
      }
      auto got = static_cast<std::size_t>(n);
      total += got;
      // Both limits are checked before appending, so the buffer never exceeds max_entry_bytes; any
      // breach fails the whole archive, not just one entry.
      if (buffer.size() + got > limits.max_entry_bytes) {
        m.error = "A file in the archive is larger than " +
                  std::to_string(limits.max_entry_bytes / (1024 * 1024)) + " MB when unpacked.";
        return m;
      }
      if (total > limits.max_total_bytes) {
        m.error = "The archive unpacks to more than " +
                  std::to_string(limits.max_total_bytes / (1024 * 1024)) + " MB.";
        return m;
      }
      buffer.append(block, got);
    }
    if (!valid_utf8(buffer)) continue;
    std::string text = plain_text(buffer, *format);
    if (!util::trim(text).empty()) {
      // Named by the entry path alone when the upload has no name; otherwise by the upload name
      // and the path joined with a separator.
      m.documents.push_back(
          {name.empty() ? path : name + " \xE2\x80\xBA " + path, std::move(text)});
    }
  }
  if (m.documents.empty()) m.error = "The archive holds no text, Markdown or JSON files.";
  return m;
}

}  // namespace

// Refuses truncated sequences, overlong forms, surrogates and code points above 0x10FFFF. E.g. the
// bytes C3 A9 decode to 0xE9, which is at least 0x80, and pass; C0 80 decode to 0 and are refused
// as overlong.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte at i with n continuation bytes needs s.size() > i + n.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// Order matters: the signature beats the name, a .zip name without the signature is refused, then
// invalid UTF-8 or a NUL byte is refused, and any other unknown or missing extension reads as
// text.
std::optional<Format> detect_format(std::string_view bytes, std::string_view filename) {
  if (looks_like_zip(bytes)) return Format::zip;
  auto by_name = format_of_extension(extension(filename));
  if (by_name == Format::zip) return std::nullopt;  // named .zip but not an archive
  if (!valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
  if (by_name) return by_name;
  return Format::text;
}

std::string plain_text(std::string_view bytes, Format format) {
  // A byte-order mark is not part of the text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  switch (format) {
    case Format::markdown:
      return markdown_text(bytes);
    case Format::json: {
      Json j = http::parse_outside_json(bytes);
      // JSON that fails to parse is kept as raw text rather than failing the import.
      if (j.is_discarded()) return std::string(bytes);  // not JSON after all: read as text
      std::string out;
      collect_strings(j, true, out);
      return out;
    }
    case Format::text:
    // A zip reaching this point is returned unchanged; read_material never passes one here.
    case Format::zip:
      break;
  }
  return std::string(bytes);
}

Material read_material(std::string_view bytes, const std::string& filename, const Limits& limits,
                       const std::atomic<bool>* stop) {
  auto format = detect_format(bytes, filename);
  // Refuses a .zip name without the archive signature, as well as input that is not valid UTF-8 or
  // holds a NUL byte.
  if (!format) return {{}, "Only zip, json, txt and md files can be imported."};
  if (*format == Format::zip) return read_zip(bytes, filename, limits, stop);
  Material m;
  std::string text = plain_text(bytes, *format);
  if (util::trim(text).empty()) {
    m.error = "The file holds no text.";
  } else {
    m.documents.push_back({filename, std::move(text)});
  }
  return m;
}

Material read_text(const std::string& text) {
  auto trimmed = util::trim(text);
  // Pasted text has no name, so its format is guessed from the first non-space character; text
  // that looks like JSON but does not parse falls back to plain text in plain_text.
  bool json = !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
  Material m;
  std::string plain = plain_text(text, json ? Format::json : Format::text);
  if (util::trim(plain).empty()) {
    m.error = "The text is empty.";
  } else {
    m.documents.push_back({"", std::move(plain)});
  }
  return m;
}

}  // namespace korvel::grow
