/*
 * Parses portable accelerator text such as CmdOrCtrl+Shift+Space into a modifier bit set and one
 * key. It renders the result either as a GTK accelerator string or as a menu label in Mac symbols
 * or words. The tray menu uses the label form for its palette item. Both renderers go through
 * parse_accelerator, so text one rejects the other rejects too.
 */
#include "tray_menu.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace korvel::shell {
namespace {

// The char is cast through unsigned char before tolower, because passing a negative char to
// tolower is undefined.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Bit flags, so modifiers combine with |. Naming the same modifier twice just sets the same bit
// again.
enum Modifier : unsigned { kCmdOrCtrl = 1, kCtrl = 2, kShift = 4, kAlt = 8, kSuper = 16 };

std::optional<unsigned> parse_modifier(const std::string& token) {
  if (token == "cmdorctrl" || token == "commandorcontrol") return kCmdOrCtrl;
  if (token == "ctrl" || token == "control") return kCtrl;
  if (token == "shift") return kShift;
  if (token == "alt" || token == "option") return kAlt;
  if (token == "super" || token == "cmd" || token == "command" || token == "meta") {
    return kSuper;
  }
  return std::nullopt;
}

struct Key {
  std::string keysym;  // GTK's name
  std::string label;   // what a menu shows
};

std::optional<Key> parse_key(const std::string& token) {
  // A single letter or digit keeps its lower-case form as the keysym and is upper-cased for the
  // label: "k" gives keysym k and label K.
  if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) {
    return Key{token, std::string(1, static_cast<char>(std::toupper(token[0])))};
  }
  // Function keys are f followed by one or two digits, accepted only for F1 to F24. "f0" and "f25"
  // have the right shape but give nothing, and "f05" becomes F5.
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f' &&
      std::all_of(token.begin() + 1, token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int number = std::stoi(token.substr(1));
    if (number >= 1 && number <= 24)
      return Key{"F" + std::to_string(number), "F" + std::to_string(number)};
    return std::nullopt;
  }
  struct Named {
    std::string_view token, keysym, label;
  };
  static const Named kNamed[] = {
      {"space", "space", "Space"},
      {"enter", "Return", "Enter"},
      {"return", "Return", "Enter"},
      {"tab", "Tab", "Tab"},
      {"escape", "Escape", "Esc"},
      {"esc", "Escape", "Esc"},
      {"backspace", "BackSpace", "Backspace"},
      {"delete", "Delete", "Delete"},
      {"insert", "Insert", "Insert"},
      {"home", "Home", "Home"},
      {"end", "End", "End"},
      {"pageup", "Page_Up", "PageUp"},
      {"pagedown", "Page_Down", "PageDown"},
      {"up", "Up", "Up"},
      {"down", "Down", "Down"},
      {"left", "Left", "Left"},
      {"right", "Right", "Right"},
  };
  for (const auto& named : kNamed) {
    if (token == named.token) return Key{std::string(named.keysym), std::string(named.label)};
  }
  return std::nullopt;
}

struct Accelerator {
  unsigned modifiers = 0;
  Key key;
};

// Tokens are separated by "+", matched without regard to case; exactly one key
// comes last.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    // Once no + remains, plus is npos and substr takes the rest of the text. An empty token fails
    // the whole parse: empty text, a leading or trailing +, or "++". So a literal plus key cannot
    // be written.
    std::string_view token = text.substr(start, plus - start);
    if (token.empty()) return std::nullopt;
    tokens.push_back(lower(token));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  Accelerator out;
  // Every token but the last must be a modifier, and the last must be a key. So "Shift" alone
  // fails, because shift is not a key.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    std::optional<unsigned> modifier = parse_modifier(tokens[i]);
    if (!modifier) return std::nullopt;
    out.modifiers |= *modifier;
  }
  std::optional<Key> key = parse_key(tokens.back());
  if (!key) return std::nullopt;
  out.key = std::move(*key);
  return out;
}

}  // namespace

std::array<TrayMenuItem, 4> tray_menu(KeyNotation notation) {
  // An unparseable shortcut leaves the parentheses empty rather than failing the menu.
  const std::string shortcut = shortcut_label(kPaletteShortcut, notation).value_or("");
  return {
      TrayMenuItem{kMenuShowMain, "Korvel を開く", false},
      TrayMenuItem{kMenuTogglePalette, "パレット (" + shortcut + ")", false},
      TrayMenuItem{"", "", true},
      TrayMenuItem{kMenuQuit, "終了", false},
  };
}

std::optional<std::string> to_gtk_accelerator(std::string_view accelerator) {
  std::optional<Accelerator> parsed = parse_accelerator(accelerator);
  if (!parsed) return std::nullopt;
  const unsigned modifiers = parsed->modifiers;
  std::string out;
  // CmdOrCtrl and Ctrl both map to <Ctrl>, so giving both still emits it once.
  if (modifiers & (kCmdOrCtrl | kCtrl)) out += "<Ctrl>";
  if (modifiers & kShift) out += "<Shift>";
  if (modifiers & kAlt) out += "<Alt>";
  if (modifiers & kSuper) out += "<Super>";
  return out + parsed->key.keysym;
}

std::optional<std::string> shortcut_label(std::string_view accelerator, KeyNotation notation) {
  std::optional<Accelerator> parsed = parse_accelerator(accelerator);
  if (!parsed) return std::nullopt;
  const unsigned modifiers = parsed->modifiers;
  std::string out;
  if (notation == KeyNotation::Mac) {
    // In Mac notation CmdOrCtrl shares ⌘ with Super; in words it shares Ctrl+ with Ctrl.
    // CmdOrCtrl+Shift+Space gives ⌘⇧Space or Ctrl+Shift+Space.
    if (modifiers & (kCmdOrCtrl | kSuper)) out += "⌘";
    if (modifiers & kCtrl) out += "⌃";
    if (modifiers & kAlt) out += "⌥";
    if (modifiers & kShift) out += "⇧";
    return out + parsed->key.label;
  }
  if (modifiers & (kCmdOrCtrl | kCtrl)) out += "Ctrl+";
  if (modifiers & kAlt) out += "Alt+";
  if (modifiers & kShift) out += "Shift+";
  if (modifiers & kSuper) out += "Super+";
  return out + parsed->key.label;
}

}  // namespace korvel::shell
