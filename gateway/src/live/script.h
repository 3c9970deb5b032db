// The scripted agent's answer to one chat message. Deterministic: the same
// message always gives the same turn, so the interface can be shown and tested.
#pragma once

#include <string>
#include <vector>

#include "util/lang.h"

namespace korvel::live {

struct TurnScript {
  bool fails = false;
  std::string error;                  // when it fails
  std::vector<std::string> progress;  // progress codes, in order
  std::vector<std::string> build_steps;
  std::string reply;
  std::vector<std::string> deltas;  // the reply cut into streamed pieces
  std::string intent_mode = "chat";
};

struct TurnRequest {
  std::string text;
  std::size_t attachments = 0;
  bool build = false;          // the message asked for a skill build
  std::string demo_file_path;  // the path the demo answer points at
  util::Lang lang = util::Lang::en;  // the interface's language
};

TurnScript plan_turn(const TurnRequest& request);

// Cuts a text into about `pieces` parts at word boundaries; joined they give the text.
std::vector<std::string> split_stream(const std::string& text, std::size_t pieces);

// The introduction question of a grow conversation for a theme.
std::string grow_opening(const std::string& theme, util::Lang lang = util::Lang::en);
std::string grow_title(const std::string& theme, util::Lang lang = util::Lang::en);

}  // namespace korvel::live
