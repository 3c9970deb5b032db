// PDF export of a memo: its Markdown laid out with Pango on A4 pages through
// Cairo (headings, paragraphs, lists, quotes, code, tables as rows, rules,
// automatic and explicit page breaks); Japanese text uses the Noto CJK fonts.
// Blocking: run it off the network thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::memos {

// The PDF's bytes; empty with `error` set on failure. A non-empty `title` that
// the text does not already open with is printed as its first heading, and is
// the document's title either way.
std::string render_pdf(std::string_view title, std::string_view markdown, std::string& error);

// Renders and writes the file atomically (temporary file beside it, rename).
bool export_pdf(const std::filesystem::path& target, std::string_view title,
                std::string_view markdown, std::string& error);

}  // namespace korvel::memos
