/*
 * Builds the scripted agent's turn from a request: progress codes, optional build steps, a reply
 * text and that reply cut into pieces for streaming. The wording is English or Japanese, picked by
 * the request's language. Markers in the message select a scripted failure ([fail]) or the demo
 * reply ([demo]). The file also supplies the title and opening question of a grow conversation,
 * taken from the theme table when the theme is known.
 */
#include "live/script.h"

#include "grow/themes.h"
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
  // Each piece aims at a fixed length. For example, a 100-byte text in 4 pieces gives a target of
  // 26, so the cut moves to the first blank at or after byte 26, and that blank stays in the
  // earlier piece.
  const std::size_t target = text.size() / pieces + 1;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start + target;
    if (end >= text.size()) {
      end = text.size();
    } else {
      auto space = text.find(' ', end);
      if (space != std::string::npos) {
        end = space + 1;
      } else if (text.size() - end <= target) {
        end = text.size();
      }  // else a long run without blanks (Japanese) is cut at the target
    }
    // The cut moves back to a UTF-8 character boundary. If that lands at or before start, the rest
    // of the text becomes one piece, so the loop always advances.
    end = util::utf8_floor(text, end);
    if (end <= start) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

TurnScript plan_turn(const TurnRequest& req) {
  using util::in;
  const util::Lang lang = req.lang;
  TurnScript s;
  s.progress.push_back("tool:search_memory");
  if (req.attachments > 0) s.progress.push_back("tool:read_attachments");
  s.progress.push_back(in(lang, "Writing the answer", "回答を書いています"));

  // A failing turn keeps its tool progress codes but drops the writing step, and it gets no reply
  // or deltas.
  if (req.text.find("[fail]") != std::string::npos) {
    s.fails = true;
    s.error = in(lang, "The agent could not finish this turn (scripted failure).",
                 "エージェントはこの回答を終えられませんでした（台本どおりの失敗）。");
    s.progress.pop_back();
    return s;
  }
  if (req.build) {
    s.intent_mode = "build";
    s.build_steps = {in(lang, "planning the skill", "スキルを計画しています"),
                     in(lang, "writing files", "ファイルを書いています"),
                     in(lang, "checking the skill", "スキルを確かめています")};
  }

  std::string reply;
  if (req.text.find("[demo]") != std::string::npos) {
    reply = demo_reply(req.demo_file_path);
  } else if (req.build) {
    reply = in(lang, "I built a draft skill from your request. Review it under Skills.",
               "ご依頼からスキルの下書きを作りました。スキルの画面で確認してください。");
  } else {
    const std::string quoted = util::shorten(util::collapse_space(req.text), 200);
    // A message that collapses to nothing, or to just the attachment placeholder, gets the thanks
    // reply instead of an echo.
    if (quoted == "(attachment)" || quoted.empty()) {
      reply = in(lang, "Thanks for the files.", "ファイルをありがとうございます。");
    } else if (lang == util::Lang::ja) {
      reply = "「" + quoted + "」と受け取りました。台本で動く代役のエージェントが答えています。";
    } else {
      reply = "You said: \"" + quoted + "\". This is the stand-in agent answering.";
    }
  }
  if (req.attachments > 0) {
    const std::string n = std::to_string(req.attachments);
    reply += lang == util::Lang::ja ? "\n\n添付ファイルを " + n + " 件受け取りました。"
                                    : "\n\nReceived " + n +
                                          (req.attachments == 1 ? " attachment." : " attachments.");
  }
  s.reply = reply;
  // Replies over 200 bytes stream in about 8 pieces, and shorter ones in about 4.
  s.deltas = split_stream(reply, reply.size() > 200 ? 8 : 4);
  return s;
}

std::string grow_title(const std::string& theme, util::Lang lang) {
  if (theme == "intro") return util::in(lang, "Getting to know you", "はじめまして");
  // Only Japanese titles use a known theme's label; English titles always use the theme's own
  // name.
  if (const auto* t = grow::find_theme(theme); t && lang == util::Lang::ja)
    return std::string("雑談: ") + t->label_ja;
  return "Grow: " + theme;
}

std::string grow_opening(const std::string& theme, util::Lang lang) {
  if (theme == "intro") {
    return util::in(lang,
                    "Nice to meet you! To get started, what kind of work do you spend most of your "
                    "days on?",
                    "はじめまして！まずは、ふだんどんなお仕事をして過ごしているか教えてください。");
  }
  // A theme opens with its first question.
  if (const auto* t = grow::find_theme(theme)) return t->questions_in(lang).front();
  if (lang == util::Lang::ja) return "「" + theme + "」について覚えておくとよいことを教えてください。";
  return "Tell me something about \"" + theme + "\" that I should remember.";
}

}  // namespace korvel::live
