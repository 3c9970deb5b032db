// Terminal output as plain text: what a reader of the terminal would see,
// without the control sequences that coloured or redrew it.
#pragma once

#include <string>
#include <string_view>

namespace korvel::tasks {

// Removes CSI sequences (colours, cursor moves), OSC strings (window titles,
// links; ended by BEL or ESC \), DCS/SOS/PM/APC strings, other two- and
// three-byte escapes and the C0 controls other than line feed and tab.
// "\r\n" becomes "\n"; a lone carriage return followed by more text on the
// same line starts that line over (a progress line redrawing itself), and a
// backspace takes back the character before it. Bytes that are not valid
// UTF-8 become U+FFFD, so the result is always valid UTF-8.
std::string strip_control_sequences(std::string_view raw);

// The last `max_lines` lines of a text (the whole text when it has fewer).
std::string last_lines(std::string_view text, std::size_t max_lines);

}  // namespace korvel::tasks
