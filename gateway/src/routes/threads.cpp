// Conversations: listing, messages, the conversation actions (proposals,
// memo, memory, organize), rename, delete, outside-channel threads and search.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/workers.h"
#include "providers/answer_json.h"
#include "routes/routes.h"
#include "tasks/record.h"
#include "util/text.h"

namespace korvel::routes {

namespace {

namespace fs = std::filesystem;

// A 404 answer shared by every route that looks a conversation up by id.
Response unknown_thread() { return http::error_response(404, "thread not found"); }

// The text of every message, joined, for the conversation actions.
std::vector<Json> non_blank(const std::vector<Json>& messages) {
  // Whole message objects are kept, in order, when their trimmed content is non-empty; a message
  // with no content counts as blank.
  std::vector<Json> out;
  for (const auto& m : messages) {
    if (!util::trim(m.value("content", std::string())).empty()) out.push_back(m);
  }
  return out;
}

std::string memo_name(std::string title) {
  std::string out;
  for (char c : title) {
    // Control characters (a NUL would cut the file name short) and the
    // characters file systems refuse stay out of the name.
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes are dropped outright, not replaced, so "a\tb" becomes "ab".
    if (byte < 0x20 || byte == 0x7F) continue;
    if (std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos) out.push_back(c);
  }
  out = util::trim(util::collapse_space(out));
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  if (out.empty()) out = "Conversation memo";
  return util::shorten(out, 60);
}

// The messages of an outside thread in the shape of a thread's messages.
Json external_messages(const Json& thread) {
  Json out = Json::array();
  // A thread without messages yields an empty list.
  const Json& messages = thread.contains("messages") ? thread["messages"] : Json::array();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const Json& m = messages[i];
    // Ids are 1-based positions as strings, "1", "2" and so on, and a missing role reads as
    // "user".
    out.push_back({{"id", std::to_string(i + 1)},
                   {"role", m.value("role", std::string("user"))},
                   {"content", m.value("content", std::string())}});
  }
  return out;
}

// The conversation an imported outside thread becomes: a valid thread id
// made from the channel and the thread's id.
std::string imported_conversation_id(const std::string& channel, const std::string& id) {
  // For example, channel "mail" and id "a/b c" give "ext-mail-a_b_c".
  std::string out = "ext-" + channel + "-" + id;
  for (char& c : out) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) c = '_';
  }
  // The id is cut to at most 200 characters.
  return out.substr(0, 200);
}

}  // namespace

std::string external_key(const std::string& channel, const std::string& id) {
  // Length-prefixed so no channel and id pair can spell another's key.
  return std::to_string(channel.size()) + ":" + channel + ":" + id;
}

void register_threads(http::Router& router, app::Context& ctx) {
  // Handlers capture this reference, so ctx.threads must outlive the router.
  auto& threads = ctx.threads;

  router.get("/api/threads", [&threads](Request&) {
    return http::ok_response({{"threads", threads.list()}});
  });

  router.get("/api/threads/{id}/messages", [&threads](Request& req) {
    // A conversation the gateway has not seen yet simply has no messages.
    return http::ok_response({{"messages", threads.messages(req.params["id"])}});
  });

  router.post("/api/threads/{id}/proposal-drafts", [&ctx](Request& req) {
    auto body = http::parse_json_object(req);
    if (body.failure) return *body.failure;
    const std::string id = req.params["id"];
    auto thread = ctx.threads.find(id);
    if (!thread) return unknown_thread();
    // Only non-blank messages count. An empty or all-blank conversation answers 200 with no task
    // ids, not an error.
    auto lines = non_blank(ctx.threads.messages(id));
    if (lines.empty()) return http::ok_response({{"task_ids", Json::array()}, {"message", ""}});
    // A blank instruction falls back to the thread's title, and either is cut to 80 characters for
    // the task title.
    std::string instruction = util::trim(string_member(body.value, "instruction").value_or(""));
    const std::string task_id = util::make_id("task-");
    tasks::NewTask fields;
    fields.title = util::shorten(
        instruction.empty() ? (*thread)["title"].get<std::string>() : instruction, 80);
    // The description is the content of the last non-blank message.
    fields.description = lines.back().value("content", std::string());
    fields.source = {{"type", "conversation"}, {"conversation_id", id}};
    // Each call creates one new task with a fresh id, so calling twice drafts two tasks.
    Json task =
        tasks::full_task(ctx.store.put(kAgentTasks, task_id, tasks::new_task(task_id, fields)));
    // Live clients hear of the new task as an agent event.
    ctx.hub.broadcast(
        {{"type", "agent_event"}, {"event", {{"type", "task_created"}, {"task", task}}}});
    return http::ok_response({{"task_ids", Json::array({task_id})},
                              {"message", "I drafted one proposal from this conversation."}});
  });

  router.post("/api/threads/{id}/memo", [&ctx](Request& req) {
    auto body = http::parse_json_object(req);
    if (body.failure) return *body.failure;
    const std::string id = req.params["id"];
    auto thread = ctx.threads.find(id);
    if (!thread) return unknown_thread();
    auto lines = non_blank(ctx.threads.messages(id));
    // Unlike proposal drafts, an empty conversation is an error here.
    if (lines.empty()) return http::error_response(400, "conversation has no content");
    const std::string title = (*thread)["title"].get<std::string>();
    std::string content =
        "# " + (title.empty() ? std::string("Conversation memo") : title) + "\n\n";
    std::string instruction = util::trim(string_member(body.value, "instruction").value_or(""));
    // A non-blank instruction is written as a Markdown quote under the heading.
    if (!instruction.empty()) content += "> " + instruction + "\n\n";
    for (const auto& m : lines) {
      // Each message becomes one bullet with the role in bold and its content collapsed onto one
      // line.
      content += "- **" + m.value("role", std::string()) +
                 "**: " + util::collapse_space(m.value("content", std::string())) + "\n";
    }
    const fs::path notes = ctx.config.data_dir / "notes";
    std::error_code ec;
    // A failure here is not checked on its own; it shows up as the write failure below.
    fs::create_directories(notes, ec);
    const std::string base = memo_name(title);
    std::string filename = base + ".md";
    // The search starts at 2 and checks both the memo records and the files on disk: if "Plan.md"
    // is taken, it tries "Plan 2.md", then "Plan 3.md" and so on.
    for (int n = 2; ctx.store.get("memos", filename) || fs::exists(notes / filename, ec); ++n) {
      filename = base + " " + std::to_string(n) + ".md";
    }
    // Binary mode keeps the "\n" line ends as written on every platform.
    std::ofstream out(notes / filename, std::ios::binary);
    out << content;
    // When the write fails, no memo record is stored.
    if (!out) return http::error_response(500, "could not write the memo");
    ctx.store.put("memos", filename,
                  {{"filename", filename}, {"title", title}, {"content", content}});
    return http::ok_response(
        {{"filename", filename}, {"message", "Saved this conversation as a memo."}});
  });

  router.post("/api/threads/{id}/memory", [&ctx](Request& req) {
    const std::string id = req.params["id"];
    if (!ctx.threads.find(id)) return unknown_thread();
    Json items = Json::array();
    for (const auto& m : non_blank(ctx.threads.messages(id))) {
      // Only the user's messages are saved, and each becomes its own item with a fresh id and its
      // text cut to 200 characters.
      if (m.value("role", std::string()) != "user") continue;
      const std::string text =
          util::shorten(util::collapse_space(m.value("content", std::string())), 200);
      // A message whose whole text is "(attachment)" is skipped.
      if (text == "(attachment)") continue;
      const std::string item_id = util::make_id("mem-");
      Json item{{"id", item_id}, {"text", text}, {"conversation_id", id}};
      ctx.store.put("memory", item_id, item);
      items.push_back(item);
    }
    // With no items saved, nothing was written to the store.
    if (items.empty()) return http::error_response(400, "conversation has no memory items");
    return http::ok_response(
        {{"items", items},
         {"message", "Saved " + std::to_string(items.size()) +
                         (items.size() == 1 ? " item" : " items") + " to long-term memory."}});
  });

  // Files the conversation under "chat", with the chat model's topic tags
  // when one holds the role and answers.
  router.add_deferred(
      "POST", "/api/threads/{id}/organize",
      [&ctx](Request& req, std::function<void(Response)> answer) {
        auto body = http::parse_json_object(req);
        if (body.failure) return answer(*body.failure);
        const std::string id = req.params["id"];
        if (!ctx.threads.find(id)) return answer(unknown_thread());
        const auto lines = non_blank(ctx.threads.messages(id));
        if (lines.empty()) return answer(http::error_response(400, "nothing to organize yet"));
        // The callback keeps its own copies of the id and the answer callback, because it may run
        // after this handler has returned, from the model's reply.
        auto complete = [&ctx, id, answer](std::vector<std::string> topics) {
          settle(answer, [&] {
            // The thread may have gone while the model thought.
            auto thread = ctx.threads.find(id);
            if (!thread) return answer(unknown_thread());
            // A thread without a tags array starts from an empty one.
            Json tags = (*thread)["tags"];
            if (!tags.is_array()) tags = Json::array();
            topics.insert(topics.begin(), "chat");
            for (const auto& t : topics) {
              // Tags already present are kept in their places and new ones are added in order. For
              // example, existing ["work"] with topics ["chat", "work", "db"] becomes ["work",
              // "chat", "db"].
              if (std::find(tags.begin(), tags.end(), Json(t)) == tags.end()) tags.push_back(t);
            }
            auto updated = ctx.threads.update(id, {{"tags", tags}});
            ctx.hub.broadcast({{"type", "thread_meta"}, {"thread", {{"id", id}, {"tags", tags}}}});
            answer(http::ok_response({{"thread", *updated}}));
          });
        };
        // With no model holding the "chat" role, the thread is filed at once under "chat" alone.
        if (!ctx.engine.model_for("chat")) return complete({});
        // The latest messages, within a bound.
        constexpr std::size_t kMaxQuestion = 12 * 1024;
        std::string question;
        // The loop walks from the newest message back, putting each one in front, and stops once
        // the question reaches 12 KiB. Because the check runs before each message is added and
        // each content is cut to 2000 characters, the question can end up a little over the bound.
        for (auto it = lines.rbegin(); it != lines.rend() && question.size() < kMaxQuestion; ++it) {
          question.insert(0, it->value("role", std::string()) + ": " +
                                 util::shorten(it->value("content", std::string()), 2000) + "\n");
        }
        ctx.engine.ask(
            "chat",
            "You file the user's conversations. Answer with one JSON object only: {\"tags\": "
            "[\"one to three short topic tags, lower case, no spaces\"]}.",
            question, [complete](std::optional<std::string> reply) {
              // No reply, or a reply without JSON, gives no topics, so the thread is still filed
              // under "chat"; at most 3 tags are taken from the answer.
              auto json = reply ? providers::json_in_answer(*reply) : std::nullopt;
              complete(json ? providers::tags_member(*json, "tags", 3)
                            : std::vector<std::string>{});
            });
      });

  router.del("/api/threads/{id}", [&threads](Request& req) {
    // remove answers false for an unknown id, which becomes 404.
    if (!threads.remove(req.params["id"])) return unknown_thread();
    return http::ok_response();
  });

  router.post("/api/threads/{id}/title", [&ctx](Request& req) {
    auto body = http::parse_json_object(req);
    if (body.failure) return *body.failure;
    auto title = string_member(body.value, "title");
    if (!title) return http::error_response(400, "title must be a string");
    // The title is trimmed and then cut to 200 characters, so a title of only whitespace is
    // refused next.
    const std::string clean = util::shorten(util::trim(*title), 200);
    if (clean.empty()) return http::error_response(400, "title must not be empty");
    auto updated = ctx.threads.update(req.params["id"], {{"title", clean}});
    // update gives nothing for an unknown id, which becomes 404.
    if (!updated) return unknown_thread();
    ctx.hub.broadcast(
        {{"type", "thread_meta"}, {"thread", {{"id", (*updated)["id"]}, {"title", clean}}}});
    return http::ok_response({{"thread", *updated}});
  });

  // Outside chat channels are not connected to the stand-in; their threads
  // are whatever was put in place with the test hook (none by default).
  router.get("/api/external-threads", [&ctx](Request&) {
    Json list = Json::array();
    for (const auto& record : ctx.store.list(kExternalThreads)) {
      Json entry = record.data;
      // List entries drop their messages; these are fetched per thread by the next route.
      entry.erase("messages");
      list.push_back(std::move(entry));
    }
    return http::ok_response({{"threads", list}});
  });
  router.get("/api/external-thread-messages", [&ctx](Request& req) {
    const std::string channel = req.query_param("channel").value_or("");
    const std::string id = req.query_param("id").value_or("");
    // Both query parameters must be given and non-empty.
    if (channel.empty() || id.empty())
      return http::error_response(400, "channel and id are required");
    // The key is built the same way the test hook stores it.
    auto record = ctx.store.get(kExternalThreads, external_key(channel, id));
    if (!record) return http::error_response(404, "external thread not found");
    return http::ok_response({{"messages", external_messages(record->data)}});
  });
  router.post("/api/threads/import", [&ctx](Request& req) {
    auto body = http::parse_json_object(req);
    if (body.failure) return *body.failure;
    const std::string channel = string_member(body.value, "channel").value_or("");
    const std::string id = string_member(body.value, "id").value_or("");
    if (channel.empty() || id.empty())
      return http::error_response(400, "channel and id are required");
    auto record = ctx.store.get(kExternalThreads, external_key(channel, id));
    if (!record) return http::error_response(404, "external thread not found");
    // Importing again continues the conversation made by the first import.
    const std::string cid = imported_conversation_id(channel, id);
    // When the conversation already exists, nothing is added again and only its id is returned.
    if (!ctx.threads.find(cid)) {
      const Json messages = external_messages(record->data);
      const std::string title = util::trim(record->data.value("title", std::string()));
      bool created = false;
      // The conversation is created with the trimmed stored title, or with the first message's
      // content when there is no title.
      ctx.threads.ensure(
          cid,
          title.empty() && !messages.empty() ? messages[0].value("content", std::string()) : title,
          created);
      // Messages are copied in their stored order with their role and content; their position ids
      // are not kept.
      for (const auto& m : messages) {
        ctx.threads.add_message(cid, m.value("role", std::string()),
                                m.value("content", std::string()));
      }
      // A non-empty title is set once more after the messages, cut to 200 characters.
      if (!title.empty()) ctx.threads.update(cid, {{"title", util::shorten(title, 200)}});
    }
    return http::ok_response({{"conversation_id", cid}});
  });

  // Read through a worker's own connection, off the network thread.
  router.get_slow("/api/search", [](Request& req) {
    const std::string query = util::trim(req.query_param("q").value_or(""));
    // A blank or whitespace-only query answers with no hits and without reading the database.
    if (query.empty()) return http::ok_response({{"hits", Json::array()}});
    constexpr std::size_t kMaxHits = 50;
    return http::ok_response(
        {{"hits", threads::ThreadRepo::search(app::Workers::reader(), query, kMaxHits)}});
  });
}

}  // namespace korvel::routes
