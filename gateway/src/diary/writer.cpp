/*
 * Prepares a model's turn at writing a day's entry and folds its answer into the rule-written one.
 * entry_instruction gives the fixed instruction, and entry_question gives the day's record as
 * indented JSON. read_entry takes the model's answer together with the entry compose_entry made
 * for the same day. It returns that entry with the model's title, story and any usable summary,
 * emoji and insights put over it, or nothing when the answer lacks a title or a story.
 */
#include "diary/writer.h"

#include "providers/answer_json.h"
#include "util/text.h"

namespace korvel::diary {

namespace {

constexpr std::size_t kMaxStory = 6000;  // bytes
constexpr std::size_t kMaxListed = 30;   // items of each list sent

// Sends at most kMaxListed items, each with its whitespace collapsed and shortened to 120.
Json listed(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (std::size_t i = 0; i < items.size() && i < kMaxListed; ++i)
    out.push_back(util::shorten(util::collapse_space(items[i]), 120));
  return out;
}

}  // namespace

std::string entry_instruction() {
  return "You keep the user's diary. From the record of one day, write that day's entry as "
         "the user's own short diary, warm and factual, naming only what the record holds. "
         "Answer with one JSON object only: {\"emoji\": \"one emoji\", \"title\": \"a short "
         "title\", \"summary\": \"one sentence\", \"story\": \"two or three short paragraphs\", "
         "\"insights\": [\"up to three short observations\"]}.";
}

std::string entry_question(const DayActivity& day) {
  Json conversations = Json::array();
  for (std::size_t i = 0; i < day.conversations.size() && i < kMaxListed; ++i) {
    const auto& c = day.conversations[i];
    conversations.push_back(
        {{"title", util::shorten(util::collapse_space(c.title), 120)}, {"messages", c.messages}});
  }
  Json record = {{"date", format_date(day.date)},
                 {"conversations", conversations},
                 {"todos_done", listed(day.todos_done)},
                 {"todos_added", listed(day.todos_added)},
                 {"todos_ahead", listed(day.todos_ahead)},
                 {"notes_written", listed(day.notes)}};
  // Indent of 2, non-ASCII text kept as written, and invalid UTF-8 replaced instead of throwing.
  return "The record of the day:\n" + record.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> read_entry(std::string_view answer, const Json& composed) {
  auto json = providers::json_in_answer(answer);
  if (!json) return std::nullopt;
  const std::string title = providers::line_member(*json, "title", 60);
  std::string story;
  if (auto it = json->find("story"); it != json->end() && it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    // The story is cut to at most kMaxStory bytes at the point util::utf8_floor returns, then
    // trimmed.
    story = util::trim(std::string_view(s).substr(0, util::utf8_floor(s, std::min(s.size(), kMaxStory))));
  }
  // Both a title and a story are needed; otherwise nothing is returned and the composed entry is
  // left unchanged.
  if (title.empty() || story.empty()) return std::nullopt;
  // Starting from the composed entry keeps its date, highlights, tomorrow and stats, none of which
  // the model is asked for.
  Json entry = composed;
  entry["title"] = title;
  entry["story"] = story;
  // Optional members replace the composed ones only when they are non-empty.
  if (auto summary = providers::line_member(*json, "summary", 200); !summary.empty())
    entry["summary"] = summary;
  if (auto emoji = providers::line_member(*json, "emoji", 8); !emoji.empty())
    entry["emoji"] = emoji;
  if (auto insights = providers::lines_member(*json, "insights", 3, 160); !insights.empty())
    entry["insights"] = insights;
  entry["by"] = "model";
  return entry;
}

}  // namespace korvel::diary
