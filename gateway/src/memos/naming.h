// Memo file names: the checks every outside name passes, the cleaning of a
// suggested name and the choice of a free one. Pure functions.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvel::memos {

inline constexpr std::string_view kMemoSuffix = ".md";
// Code points kept of a base name.
inline constexpr std::size_t kMaxBaseChars = 60;

// True when `name` can only mean a memo file directly inside the memo folder:
// it ends in ".md", is at most 255 bytes, holds no "/", "\", "..", NUL or
// other control character and does not start with a dot (hidden files,
// including the folder's own temporary files).
bool is_memo_name(std::string_view name);

// A suggested name made fit for a file: a final ".md" (any letter case)
// dropped, the characters \ / : * ? " < > | and control characters removed,
// runs of dots reduced to one, runs of white space to one blank, leading and
// trailing dots and blanks removed, cut to kMaxBaseChars code points. Empty
// when nothing is left.
std::string clean_base(std::string_view suggested);

// The base name derived from a memo's text: its first non-blank line without
// leading "#" marks, then cleaned as above.
std::string base_from_text(std::string_view text);

// "<base>.md", or "<base> 2.md", "<base> 3.md", ... : the first name for
// which `taken` is false.
std::string free_name(const std::string& base,
                      const std::function<bool(const std::string&)>& taken);

// The PDF's name for a memo: its name with the final ".md" (any letter case)
// replaced by ".pdf".
std::string pdf_name(std::string_view memo_name);

}  // namespace korvel::memos
