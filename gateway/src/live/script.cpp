#include "live/script.h"

#include "util/text.h"

namespace korvel::live {

namespace {

std::string demo_reply(const std::string& file_path) {
  return "## Demo answer\n"
         "\n"
         "Here is what the renderer should show:\n"
         "\n"
         "- a **bold** point and an *emphasised* one\n"
         "- a file path: `" +
         file_path +
         "`\n"
         "- a link to [the project site](https://example.com/korvel)\n"
         "\n"
         "```python\n"
         "def greet(name):\n"
         "    return f\"Hello, {name}!\"\n"
         "```\n"
         "\n"
         "```artifact\n"
         "<div style=\"padding:8px;border:1px solid var(--vw-border)\">\n"
         "  <h3>Artifact</h3>\n"
         "  <p id=\"count\">0</p>\n"
         "  <button onclick=\"document.getElementById('count').textContent++\">+1</button>\n"
         "</div>\n"
         "```\n"
         "\n"
         "That is all for the demo.";
}

}  // namespace

std::vector<std::string> split_stream(const std::string& text, std::size_t pieces) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  if (pieces < 1) pieces = 1;
  const std::size_t target = text.size() / pieces + 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start + target;
    if (end >= text.size()) {
      end = text.size();
    } else {
      auto space = text.find(' ', end);
      end = space == std::string::npos ? text.size() : space + 1;
    }
    end = util::utf8_floor(text, end);
    if (end <= start) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

TurnScript plan_turn(const TurnRequest& req) {
  TurnScript s;
  s.progress.push_back("tool:search_memory");
  if (req.attachments > 0) s.progress.push_back("tool:read_attachments");
  s.progress.push_back("Writing the answer");

  if (req.text.find("[fail]") != std::string::npos) {
    s.fails = true;
    s.error = "The agent could not finish this turn (scripted failure).";
    s.progress.pop_back();
    return s;
  }
  if (req.build) {
    s.intent_mode = "build";
    s.build_steps = {"planning the skill", "writing files", "checking the skill"};
  }

  std::string reply;
  if (req.text.find("[demo]") != std::string::npos) {
    reply = demo_reply(req.demo_file_path);
  } else if (req.build) {
    reply = "I built a draft skill from your request. Review it under Skills.";
  } else {
    const std::string quoted = util::shorten(util::collapse_space(req.text), 200);
    reply = quoted == "(attachment)" || quoted.empty()
                ? std::string("Thanks for the files.")
                : "You said: \"" + quoted + "\". This is the stand-in agent answering.";
  }
  if (req.attachments > 0) {
    reply += "\n\nReceived " + std::to_string(req.attachments) +
             (req.attachments == 1 ? " attachment." : " attachments.");
  }
  s.reply = reply;
  s.deltas = split_stream(reply, reply.size() > 200 ? 8 : 4);
  return s;
}

std::string grow_title(const std::string& theme) {
  if (theme == "intro") return "Getting to know you";
  return "Grow: " + theme;
}

std::string grow_opening(const std::string& theme) {
  if (theme == "intro") {
    return "Nice to meet you! To get started, what kind of work do you spend most of your "
           "days on?";
  }
  if (theme == "work") return "What are you working on these days?";
  if (theme == "preferences") return "How do you like answers: short and direct, or detailed?";
  if (theme == "rhythm") return "What does a typical day look like for you?";
  if (theme == "principles") return "Which principles guide how you make decisions?";
  if (theme == "interests") return "What do you enjoy outside of work?";
  return "Tell me something about \"" + theme + "\" that I should remember.";
}

}  // namespace korvel::live
