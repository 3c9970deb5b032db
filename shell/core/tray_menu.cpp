#include "tray_menu.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace korvel::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

enum Modifier : unsigned { kCtrl = 1, kShift = 2, kAlt = 4, kSuper = 8 };

std::optional<unsigned> parse_modifier(const std::string& token) {
  if (token == "cmdorctrl" || token == "commandorcontrol" || token == "ctrl" ||
      token == "control") {
    return kCtrl;
  }
  if (token == "shift") return kShift;
  if (token == "alt" || token == "option") return kAlt;
  if (token == "super" || token == "cmd" || token == "command" || token == "meta") {
    return kSuper;
  }
  return std::nullopt;
}

std::optional<std::string> parse_key(const std::string& token) {
  if (token.size() == 1 && std::isalnum(static_cast<unsigned char>(token[0]))) return token;
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f' &&
      std::all_of(token.begin() + 1, token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int number = std::stoi(token.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return std::nullopt;
  }
  static const std::pair<std::string_view, std::string_view> kNamed[] = {
      {"space", "space"},
      {"enter", "Return"},
      {"return", "Return"},
      {"tab", "Tab"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
  };
  for (const auto& [name, keysym] : kNamed) {
    if (token == name) return std::string(keysym);
  }
  return std::nullopt;
}

}  // namespace

const std::array<TrayMenuItem, 4>& tray_menu() {
  static const std::array<TrayMenuItem, 4> menu = {
      TrayMenuItem{kMenuShowMain, "Korvel を開く", false},
      TrayMenuItem{kMenuTogglePalette, "パレット (⌘⇧Space)", false},
      TrayMenuItem{"", "", true},
      TrayMenuItem{kMenuQuit, "終了", false},
  };
  return menu;
}

std::optional<std::string> to_gtk_accelerator(std::string_view accelerator) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = accelerator.find('+', start);
    std::string_view token = accelerator.substr(start, plus - start);
    if (token.empty()) return std::nullopt;
    tokens.push_back(lower(token));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  unsigned modifiers = 0;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    std::optional<unsigned> modifier = parse_modifier(tokens[i]);
    if (!modifier) return std::nullopt;
    modifiers |= *modifier;
  }
  std::optional<std::string> key = parse_key(tokens.back());
  if (!key) return std::nullopt;

  std::string out;
  if (modifiers & kCtrl) out += "<Ctrl>";
  if (modifiers & kShift) out += "<Shift>";
  if (modifiers & kAlt) out += "<Alt>";
  if (modifiers & kSuper) out += "<Super>";
  return out + *key;
}

}  // namespace korvel::shell
