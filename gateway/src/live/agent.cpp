/*
 * Handles the frames clients send through the Hub and runs one answering turn per conversation,
 * either as a scripted sequence of frames paced by a timer or as a streamed model answer with
 * rounds of tool calls. on_frame checks a frame and hands messages to start_turn. start_turn
 * stores the user's message and then goes either to run_next or to start_model_turn. A model turn
 * goes ask_model → on_answer → run_tools/run_call/take_result → after_tools → ask_model again,
 * until finish_model_turn. Turns live in turns_ under their conversation id until end_turn.
 * Callbacks hold weak pointers and check `over`, and completions are posted to io_ or lane_ so
 * they run after the call that raised them has returned.
 */
#include "live/agent.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <functional>
#include <optional>
#include <vector>

#include <boost/asio/post.hpp>

#include "http/message.h"
#include "live/lane.h"
#include "live/script.h"
#include "skills/builtins.h"
#include "skills/tools.h"
#include "todos/attachments.h"
#include "util/text.h"

namespace korvel::live {

namespace asio = boost::asio;

// State of one running turn, shared between its callbacks. A scripted turn uses steps, next and
// timer. A model turn uses the members below and reuses timer as its silence watchdog.
struct Agent::Turn {
  explicit Turn(asio::io_context& io) : timer(io) {}
  std::string conversation_id;
  ClientId sender = 0;
  // Closures run in order by run_next; next is the index of the one to run next.
  std::vector<std::function<void()>> steps;
  std::size_t next = 0;
  asio::steady_timer timer;
  // A turn through a model.
  std::string text;  // the user's message
  // Owned while the model streams. on_answer and finish_model_turn move it into a posted no-op, so
  // it is destroyed only after the callback that may have come from inside it has returned.
  std::unique_ptr<providers::ChatStream> stream;
  std::string reply;
  // watch reads these: started gives the first-byte deadline and last_piece gives the idle
  // deadline.
  std::chrono::steady_clock::time_point started, last_piece;
  // Set by the first delta or tool call. ask_model resets it for each request, so every round gets
  // a fresh first-byte limit.
  bool answered = false;
  // Once set, by finish_model_turn or cancel_all, every sink, timer and skill callback for this
  // turn does nothing.
  bool over = false;
  // Lets finish_model_turn ask the model for a title only for a conversation this turn created.
  bool created = false;  // the turn began the conversation
  // The rounds with tools: the request grows by each round's calls and results.
  providers::Choice choice;
  // The system prompt and history, grown by an assistant message and one tool message per call in
  // each round.
  providers::ChatRequest request;
  // Capped at kMaxCallsKept (32) by the tool_call sink; any further calls are dropped unseen.
  std::vector<providers::ToolCall> calls;  // this round's
  // Cleared after each round, while reply keeps the text of all rounds.
  std::string round_text;                  // this round's text
  // Tool rounds completed; after_tools ends the turn at kMaxToolRounds.
  int rounds = 0;
  bool retried = false;  // asked again without tools
  // Stored with the reply as its "tool_runs"; tool_runs_text reads them back in later turns.
  Json tool_runs = Json::array();
};

// lane_ is built on the same io_context, so later() work and the posted callbacks run on that
// context.
Agent::Agent(asio::io_context& io, Hub& hub, threads::ThreadRepo& threads,
             std::chrono::milliseconds delay, std::filesystem::path workspace,
             providers::Engine& engine, store::Store& store)
    : io_(io),
      lane_(std::make_unique<Lane>(io)),
      hub_(hub),
      threads_(threads),
      delay_(delay),
      workspace_(std::move(workspace)),
      engine_(engine),
      store_(store) {}

// Marks every turn over before this object goes, so callbacks still queued find nothing to do.
Agent::~Agent() { cancel_all(); }

// Queues work through lane_ instead of running it inline.
void Agent::later(std::function<void()> work) { lane_->post(std::move(work)); }

// Stops every turn without telling clients: no error and no turn_status frames. A pending run_next
// wait returns on its cancel error, and the model callbacks see `over`.
void Agent::cancel_all() {
  for (auto& [id, turn] : turns_) {
    turn->over = true;
    turn->timer.cancel();
    turn->stream.reset();
  }
  turns_.clear();
}

namespace {

// conversation_id is left out when empty, as for frames rejected before a conversation is known.
Json error_frame(const std::string& conversation_id, const std::string& error) {
  Json f{{"type", "error"}, {"error", error}};
  if (!conversation_id.empty()) f["conversation_id"] = conversation_id;
  return f;
}

// A member that must be a text when present; the error text when it is not.
std::optional<std::string> check_text(const Json& object, const char* member) {
  // The sense is inverted: no value means acceptable (absent, null or a string), and a value is
  // the error text.
  auto it = object.find(member);
  if (it == object.end() || it->is_null() || it->is_string()) return std::nullopt;
  return std::string(member) + " must be a string";
}

// Falls back when the member is absent or not a string, so a number yields the fallback, not an
// error.
std::string text_or(const Json& object, const char* member, const std::string& fallback) {
  auto it = object.find(member);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Counts the attachments of one list; false when the list is malformed.
bool count_attachments(const Json& frame, const char* member, std::size_t& count, Json& summary) {
  // An absent or null list is fine. count and summary accumulate over both calls from start_turn.
  if (!frame.contains(member) || frame[member].is_null()) return true;
  const Json& list = frame[member];
  if (!list.is_array()) return false;
  for (const auto& item : list) {
    if (!item.is_object()) return false;
    auto url = item.find("dataUrl");
    // rfind with position 0 is a prefix test, so the data URL must start with "data:".
    if (url == item.end() || !url->is_string() ||
        url->get_ref<const std::string&>().rfind("data:", 0) != 0)
      return false;
    if (check_text(item, "filename") || check_text(item, "mimeType")) return false;
    // Only the name, type and optional numeric size go into the summary stored with the message,
    // never the data.
    Json meta{{"filename", text_or(item, "filename", "file")},
              {"mimeType", text_or(item, "mimeType", "application/octet-stream")}};
    if (item.contains("size") && item["size"].is_number()) meta["size"] = item["size"];
    summary.push_back(std::move(meta));
    ++count;
  }
  return true;
}

constexpr const char* kTitleInstruction =
    "Write a short title (at most six words) for the conversation below, in its language. "
    "Answer with the title only.";
// Per file 32 KiB, for all attachments 96 KiB, and per profile document 16 KiB, all in bytes.
constexpr std::size_t kMaxAttachmentText = 32 * 1024;
constexpr std::size_t kMaxAttachmentsText = 96 * 1024;
constexpr std::size_t kMaxProfileText = 16 * 1024;

// Checks the MIME type first, then the text after the last dot against a case-sensitive list.
// "notes.MD" with an empty type is not text, and "a.tar.gz" gives "gz", which is not listed
// either.
bool text_type(const std::string& mime, const std::string& name) {
  if (mime.rfind("text/", 0) == 0 || mime == "application/json" || mime == "application/xml" ||
      mime == "application/x-yaml" || mime == "application/yaml")
    return true;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  static const std::vector<std::string> kinds = {"md", "txt", "csv", "json", "log", "yaml",
                                                 "yml", "xml", "toml", "ini", "tsv"};
  return std::find(kinds.begin(), kinds.end(), name.substr(dot + 1)) != kinds.end();
}

// The text attachments of a message, each cut to a bound, as the model reads them.
std::string inlined_attachments(const Json& frame) {
  std::string out;
  // Files are inlined before images. Items whose data URL does not decode, or that are not text,
  // are skipped without a note.
  for (const char* member : {"files", "images"}) {
    auto list = frame.find(member);
    if (list == frame.end() || !list->is_array()) continue;
    for (const auto& item : *list) {
      const std::string name = text_or(item, "filename", "file");
      std::string mime = text_or(item, "mimeType", "");
      auto bytes = todos::decode_data_url(text_or(item, "dataUrl", ""), &mime);
      if (!bytes || !text_type(mime, name)) continue;
      // Only the content counts toward the bound before each file is added, so headers and notes
      // can take the total a little past 96 KiB.
      if (out.size() >= kMaxAttachmentsText) {
        out += "\n\n(Attachment " + name + " left out: the attachments are too long.)";
        continue;
      }
      std::string content = *bytes;
      // out is below the total bound here, so the subtraction cannot wrap. With 80 KiB already
      // used, room = min(32, 16) = 16 KiB, and a 20 KiB file is cut at the last whole UTF-8
      // character within 16 KiB.
      const std::size_t room = std::min(kMaxAttachmentText, kMaxAttachmentsText - out.size());
      bool cut = false;
      if (content.size() > room) {
        content.resize(util::utf8_floor(content, room));
        cut = true;
      }
      out += "\n\n--- Attached file: " + name + " ---\n" + content;
      if (cut) out += "\n(The file goes on; the rest was left out.)";
      out += "\n--- End of " + name + " ---";
    }
  }
  return out;
}

// The instructions a model gets: who it is and the agent's memory documents.
std::string system_prompt(store::Store& store) {
  // The base instruction. Each profile document below that exists and is not blank adds a section.
  std::string p =
      "You are Korvel, the user's personal agent running on their own computer. Answer "
      "helpfully and concisely, in the language the user writes in. Use Markdown.";
  const std::pair<const char*, const char*> docs[] = {
      {"soul", "Your character"},
      {"user", "About the user"},
      {"memory", "What you remember"},
      {"decisions", "Decisions made together"}};
  for (const auto& [target, heading] : docs) {
    // A missing document is skipped. Content is trimmed and, past 16 KiB, cut on a character
    // boundary and marked with an ellipsis.
    auto r = store.get("profile", target);
    if (!r) continue;
    std::string content = util::trim(r->data.value("content", std::string()));
    if (content.empty()) continue;
    if (content.size() > kMaxProfileText)
      content = content.substr(0, util::utf8_floor(content, kMaxProfileText)) + "\n…";
    p += "\n\n## " + std::string(heading) + "\n\n" + content;
  }
  return p;
}

// The tool calls of an earlier reply, as a line the model reads before it
// ("Tools used: …"), so that a later turn can refer to what was done.
std::string tool_runs_text(const Json& message) {
  auto runs = message.find("tool_runs");
  // Gives an empty prefix unless the message has a non-empty tool_runs array. Entries that are not
  // objects are skipped.
  if (runs == message.end() || !runs->is_array() || runs->empty()) return "";
  std::string out = "[Tools used in this reply:";
  for (const auto& r : *runs) {
    if (!r.is_object()) continue;
    // The replace handler turns invalid UTF-8 in stored arguments into replacement characters
    // instead of throwing while dumping.
    out += "\n- " + text_or(r, "skill", "?") + " " +
           r.value("args", Json::object()).dump(-1, ' ', false, Json::error_handler_t::replace) +
           (r.value("ok", false) ? " -> " + text_or(r, "summary", "done")
                                 : " -> failed: " + text_or(r, "error", "?"));
    if (!text_or(r, "id", "").empty()) out += " (id " + text_or(r, "id", "") + ")";
  }
  return out + "]\n\n";
}

// The conversation as the model sees it: newest kept, oldest dropped first
// to fit the budget; it starts with a message of the user's.
std::vector<providers::ChatMessage> history(const std::vector<Json>& messages, std::size_t budget,
                                            const std::string& attachments) {
  // Walks from the newest message back. The newest one, which is the user's just-stored message,
  // is always kept and carries the attachment text. The walk stops at the first older message that
  // would pass the budget, even if some older ones would fit. The list is then trimmed so that it
  // starts with a user message. Example with budget 100: u2 (50) gives used 50, a1 (30) gives 80,
  // u1 (40) would give 120 and stops the walk. a1 is then popped, so only u2 is sent.
  std::vector<providers::ChatMessage> out;
  std::size_t used = 0;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    const std::string role = it->value("role", "");
    if (role != "user" && role != "assistant") continue;
    std::string content = it->value("content", "");
    if (role == "assistant") content = tool_runs_text(*it) + content;
    if (out.empty()) content += attachments;  // the new message carries its files
    // The budget counts bytes of content, including the tool-run prefixes. Messages with other
    // roles never count.
    if (!out.empty() && used + content.size() > budget) break;
    used += content.size();
    out.push_back({role, std::move(content)});
  }
  while (out.size() > 1 && out.back().role != "user") out.pop_back();
  return {out.rbegin(), out.rend()};
}

// Whole seconds, truncated: 1500 ms gives "1 s", 800 ms gives "800 ms".
std::string seconds(std::chrono::milliseconds ms) {
  const auto s = ms.count() / 1000;
  return s >= 1 ? std::to_string(s) + " s" : std::to_string(ms.count()) + " ms";
}

}  // namespace

// Checks, in this order, the nesting depth, that the frame is an object and that "type" is a
// string. Each failure goes only to the sender, with no conversation id.
void Agent::on_frame(ClientId sender, const std::string& text) {
  bool too_deep = false;
  Json frame = http::parse_outside_json(text, &too_deep);
  if (too_deep) {
    hub_.send(sender, error_frame("", "frame is nested deeper than " +
                                          std::to_string(http::kMaxJsonDepth) + " levels"));
    return;
  }
  if (frame.is_discarded() || !frame.is_object()) {
    hub_.send(sender, error_frame("", "frame is not a JSON object"));
    return;
  }
  if (auto error = check_text(frame, "type")) {
    hub_.send(sender, error_frame("", *error));
    return;
  }
  const std::string type = text_or(frame, "type", "");
  // A terminal acknowledgement is passed on only when a handler is set and job_id is a string and
  // offset is an unsigned integer. Otherwise it is dropped without a reply.
  if (type == "terminal_ack") {
    const auto job = frame.find("job_id");
    const auto offset = frame.find("offset");
    if (terminal_ack_ && job != frame.end() && job->is_string() && offset != frame.end() &&
        offset->is_number_unsigned()) {
      terminal_ack_(sender, job->get<std::string>(), offset->get<std::uint64_t>());
    }
    return;
  }
  // Unknown types are ignored without an error frame.
  if (type != "message") return;  // nothing else is sent to us
  start_turn(sender, frame);
}

// Creates the directory and writes the file only when it is missing. Filesystem errors are
// swallowed through ec, so the path is returned even when nothing could be written.
std::string Agent::demo_file() {
  std::error_code ec;
  auto dir = workspace_ / "korvel-demo";
  std::filesystem::create_directories(dir, ec);
  auto file = dir / "notes.md";
  if (!std::filesystem::exists(file, ec)) {
    std::ofstream out(file);
    out << "# Demo notes\n\nA file the demo answer points at.\n";
  }
  return file.string();
}

// Every rejection below goes only to the sender, and no turn starts.
void Agent::start_turn(ClientId sender, const Json& frame) {
  const auto cid_it = frame.find("conversation_id");
  const std::string cid =
      cid_it != frame.end() && cid_it->is_string() ? cid_it->get<std::string>() : std::string();
  if (!threads::ThreadRepo::valid_id(cid)) {
    hub_.send(sender, error_frame("", "conversation_id is missing or invalid"));
    return;
  }
  for (const char* member : {"text", "intent_mode"}) {
    if (auto error = check_text(frame, member)) {
      hub_.send(sender, error_frame(cid, *error));
      return;
    }
  }
  const std::string text = util::trim(text_or(frame, "text", ""));
  std::size_t attachments = 0;
  Json summary = Json::array();
  if (!count_attachments(frame, "images", attachments, summary) ||
      !count_attachments(frame, "files", attachments, summary)) {
    hub_.send(sender, error_frame(cid, "attachments must be objects with a data URL"));
    return;
  }
  if (text.empty() && attachments == 0) {
    hub_.send(sender, error_frame(cid, "the message is empty"));
    return;
  }
  // Only one turn per conversation: turns_ holds the running one until end_turn.
  if (turns_.count(cid)) {
    hub_.send(sender, error_frame(cid, "the agent is still answering in this conversation"));
    return;
  }

  TurnRequest request;
  request.text = text;
  request.attachments = attachments;
  request.lang = hub_.lang(sender);
  // Build mode comes from either the "[build]" marker in the text or intent_mode "build".
  request.build =
      text.find("[build]") != std::string::npos || text_or(frame, "intent_mode", "") == "build";
  const auto model = engine_.model_for("chat");
  // The demo file exists only for scripted turns, which happen when no chat model is set up.
  if (!model && text.find("[demo]") != std::string::npos) request.demo_file_path = demo_file();
  // The script is planned in every case, but only a turn without a model uses it.
  const TurnScript script = plan_turn(request);

  // The user's message is stored at once, so the thread exists while the turn
  // runs. When it cannot be stored (disk full, I/O error) there is no turn.
  bool created = false;
  // ensure and add_message run in one transaction. created tells whether ensure made the thread,
  // which it titles from the text or "(attachment)".
  try {
    threads_.transaction([&] {
      threads_.ensure(cid, text.empty() ? std::string("(attachment)") : text, created);
      Json extra = Json::object();
      if (!summary.empty()) extra["attachments"] = summary;
      threads_.add_message(cid, "user", text.empty() ? std::string("(attachment)") : text, extra);
    });
  } catch (const store::StoreError& e) {
    hub_.send(sender,
              error_frame(cid, std::string("The message could not be stored: ") + e.what()));
    return;
  }

  auto turn = std::make_shared<Turn>(io_);
  turn->conversation_id = cid;
  turn->sender = sender;
  auto& steps = turn->steps;
  Hub& hub = hub_;
  // Wraps a frame into a step that sends it to the sender. The Hub is captured by reference, so it
  // must outlive the queued steps.
  auto to_sender = [&hub, sender](Json f) { return [&hub, sender, f] { hub.send(sender, f); }; };

  // Every client learns the conversation is busy. The user's text goes to the other clients, since
  // the broadcast leaves out the sender.
  hub_.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", true}});
  hub_.broadcast({{"type", "user_message"}, {"conversation_id", cid}, {"text", text}}, sender);
  if (created) {
    if (auto t = threads_.find(cid)) hub_.broadcast({{"type", "thread_meta"}, {"thread", *t}});
  }

  // The turn is registered before start_model_turn, which can end it before returning, for example
  // when engine_.chat fails at once. If it were registered afterwards, end_turn would not find it,
  // and the entry would block the conversation for good.
  if (model) {
    turn->text = text;
    turn->created = created;
    turns_[cid] = turn;
    start_model_turn(turn, *model, inlined_attachments(frame));
    return;
  }

  steps.push_back(to_sender({{"type", "thinking"}, {"conversation_id", cid}}));
  for (const auto& p : script.progress) {
    steps.push_back(to_sender({{"type", "progress"}, {"conversation_id", cid}, {"text", p}}));
  }
  for (const auto& b : script.build_steps) {
    steps.push_back(to_sender({{"type", "build_progress"}, {"conversation_id", cid}, {"text", b}}));
  }
  // The turn ends in the step that answers: a message sent as soon as the
  // reply is seen must not find the conversation still busy.
  if (script.fails) {
    // A failing script sends its error and clears the busy state in its last step, so run_next
    // then only removes the turn.
    steps.push_back([&hub, sender, cid, error = script.error] {
      hub.send(sender, error_frame(cid, error));
      hub.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", false}});
    });
  } else {
    for (const auto& d : script.deltas) {
      steps.push_back(to_sender({{"type", "reply_delta"}, {"conversation_id", cid}, {"delta", d}}));
    }
    threads::ThreadRepo& repo = threads_;
    // A StoreError from add_message here reaches run_next's handler, which sends the error in
    // place of the reply.
    steps.push_back([&hub, &repo, sender, cid, text, script] {
      repo.add_message(cid, "assistant", script.reply);
      Json reply{{"type", "reply"},
                 {"conversation_id", cid},
                 {"reply", script.reply},
                 {"intent_mode", script.intent_mode},
                 {"text", text}};
      hub.send(sender, reply);
      reply["type"] = "reply_broadcast";
      hub.broadcast(reply, sender);
      hub.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", false}});
    });
  }

  // Registered before the first step, which run_next fires with no delay.
  turns_[cid] = turn;
  run_next(turn);
}

namespace {

// Up to 8 tool rounds per turn and 8 executed calls per round. Up to 32 calls are kept, and the
// rest are refused. Tool results are cut at 24 KiB.
constexpr int kMaxToolRounds = 8;
constexpr std::size_t kMaxCallsPerRound = 8;
constexpr std::size_t kMaxCallsKept = 32;
constexpr std::size_t kMaxToolResult = 24 * 1024;

// A provider's error that says the model takes no tools ("… does not support
// tools", "tool use is not supported", "tools is not a valid parameter").
bool names_tools(const std::string& error) {
  // Any error text containing "tool", case-insensitively, counts, so errors about tools that are
  // not refusals also count.
  return util::ascii_lower(error).find("tool") != std::string::npos;
}

// Arguments as a compact record keeps them: long texts shortened.
Json compact_arguments(const Json& args) {
  // String values are shortened to 160 characters for the stored record. An argument value that is
  // not an object gives an empty object.
  if (!args.is_object()) return Json::object();
  Json out = Json::object();
  for (const auto& [name, value] : args.items()) {
    out[name] = value.is_string() ? Json(util::shorten(value.get<std::string>(), 160)) : value;
  }
  return out;
}

// The id a run names for later turns: the to-do's, the memo's file.
std::string named_id(const Json& data) {
  // Prefers item.id, then filename. Empty when neither is a string.
  if (!data.is_object()) return "";
  if (data.contains("item") && data["item"].is_object()) return text_or(data["item"], "id", "");
  return text_or(data, "filename", "");
}

}  // namespace

// Sends "thinking" first. A store error while reading the profile or the history ends the turn
// with an error. Tools are offered only when the chosen model takes them and skills are attached.
void Agent::start_model_turn(const std::shared_ptr<Turn>& turn, const providers::Choice& choice,
                             const std::string& attachments_text) {
  const std::string cid = turn->conversation_id;
  hub_.send(turn->sender, {{"type", "thinking"}, {"conversation_id", cid}});
  turn->choice = choice;
  providers::ChatRequest& request = turn->request;
  try {
    request.system = system_prompt(store_);
    request.messages = history(threads_.messages(cid), engine_.config().history_budget,
                               attachments_text);
  } catch (const store::StoreError& e) {
    return finish_model_turn(turn, std::string("The conversation could not be read: ") + e.what());
  }
  if (choice.tools && skills_) {
    for (auto& tool : skills::offered_tools(*skills_))
      request.tools.push_back({tool.name, tool.description, std::move(tool.parameters)});
  }
  // The current local time, with UTC offset and weekday name, is given only when tools are
  // offered, since scheduling tools need it.
  if (!request.tools.empty()) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z (%A)", &local);
    request.system +=
        "\n\n## Tools\n\nYou can act for the user with the tools given: their to-dos, memos, "
        "daily log, projects and schedules. Use them when the user asks for such a thing, then "
        "say in your answer what was done. Find an item's id with a listing tool before "
        "changing it. The current local time is " +
        std::string(stamp) + ".";
  }
  ask_model(turn);
}

// The sink callbacks hold only a weak pointer, so a turn that has ended or been dropped ignores
// late pieces. Deltas go only to the sender and are broadcast only with the final reply.
void Agent::ask_model(const std::shared_ptr<Turn>& turn) {
  std::weak_ptr<Turn> weak = turn;
  providers::ChatSink sink;
  sink.delta = [this, weak](std::string piece) {
    auto t = weak.lock();
    if (!t || t->over) return;
    t->answered = true;
    t->last_piece = std::chrono::steady_clock::now();
    t->reply += piece;
    t->round_text += piece;
    hub_.send(t->sender, {{"type", "reply_delta"},
                          {"conversation_id", t->conversation_id},
                          {"delta", std::move(piece)}});
  };
  sink.tool_call = [weak](providers::ToolCall call) {
    auto t = weak.lock();
    if (!t || t->over) return;
    t->answered = true;
    t->last_piece = std::chrono::steady_clock::now();
    if (t->calls.size() < kMaxCallsKept) t->calls.push_back(std::move(call));
  };
  // The answer's end stores the reply and tells every client: it waits its turn.
  sink.done = [this, weak](std::optional<std::string> error) {
    later([this, weak, error = std::move(error)]() mutable {
      if (auto t = weak.lock()) on_answer(t, std::move(error));
    });
  };
  // Reset before each request so that watch measures this round's first-byte limit.
  turn->answered = false;
  turn->started = std::chrono::steady_clock::now();
  auto started = engine_.chat(turn->choice, turn->request, std::move(sink));
  // When no stream starts, the error is handled here exactly as an error at the stream's end.
  if (!started.stream) return on_answer(turn, started.error);
  turn->stream = std::move(started.stream);
  watch(turn);
}

// Ignored once the turn is over, for example after the watchdog ended it.
void Agent::on_answer(const std::shared_ptr<Turn>& turn, std::optional<std::string> error) {
  if (turn->over) return;
  // Released after the call that may have come from inside it.
  if (turn->stream) {
    asio::post(io_, [stream = std::shared_ptr<providers::ChatStream>(std::move(turn->stream))] {});
  }
  // Retries only when tools were offered, nothing has been received yet in the first round, no
  // retry has been made, and the error mentions tools. Then the request is repeated without tools,
  // and the engine is told that this model refuses them. A store failure while noting that only
  // logs.
  if (error && !turn->request.tools.empty() && !turn->retried && turn->rounds == 0 &&
      turn->reply.empty() && turn->calls.empty() && names_tools(*error)) {
    // A model that takes no tools answers as plain chat, now and from now on.
    turn->retried = true;
    turn->request.tools.clear();
    turn->choice.tools = false;
    try {
      engine_.refuses_tools(turn->choice.model_id);
    } catch (const store::StoreError& e) {
      std::cerr << "korvel-devgateway: could not note that a model takes no tools: " << e.what()
                << "\n";
    }
    return ask_again(turn);
  }
  // An error, or an answer without calls, ends the turn. Otherwise the calls run.
  if (error || turn->calls.empty()) return finish_model_turn(turn, std::move(error));
  run_tools(turn);
}

// Posted, so the next request starts after the current callback has returned.
void Agent::ask_again(const std::shared_ptr<Turn>& turn) {
  std::weak_ptr<Turn> weak = turn;
  asio::post(io_, [this, weak] {
    auto t = weak.lock();
    if (t && !t->over) ask_model(t);
  });
}

// After round 8, rounds reaches kMaxToolRounds and no further request is made. Text gathered over
// the rounds is kept as the reply. With no text, the turn ends with the error below.
void Agent::after_tools(const std::shared_ptr<Turn>& turn) {
  turn->calls.clear();
  turn->round_text.clear();
  if (++turn->rounds < kMaxToolRounds) return ask_again(turn);
  if (util::trim(turn->reply).empty()) {
    return finish_model_turn(
        turn, "The model was still calling tools after " + std::to_string(kMaxToolRounds) +
                  " rounds; the turn was ended. What the tools did is in each skill's runs.");
  }
  finish_model_turn(turn, std::nullopt);
}

// Cancelling the timer makes watch's wait return on its error code. The assistant message with
// this round's calls must come before their tool results in the request.
void Agent::run_tools(const std::shared_ptr<Turn>& turn) {
  // The model has answered; a slow skill is not a silent model.
  turn->timer.cancel();
  providers::ChatMessage said("assistant", turn->round_text);
  said.calls = turn->calls;
  turn->request.messages.push_back(std::move(said));
  run_call(turn, 0);
}

// Runs the calls one after another: each result, through take_result, starts the next index, and
// the last one leads to after_tools.
void Agent::run_call(const std::shared_ptr<Turn>& turn, std::size_t i) {
  if (turn->over) return;
  if (i >= turn->calls.size()) return after_tools(turn);
  const std::string& cid = turn->conversation_id;
  const auto& tools = turn->request.tools;
  {
    const providers::ToolCall& call = turn->calls[i];
    const bool known = std::any_of(tools.begin(), tools.end(),
                                   [&](const auto& t) { return t.name == call.name; });
    // A known tool is shown by its built-in display name. An unknown name is shortened, because it
    // comes straight from the model.
    const std::string shown = known ? skills::builtin_info(call.name).name : util::shorten(call.name, 60);
    hub_.send(turn->sender,
              {{"type", "progress"}, {"conversation_id", cid}, {"text", "tool:" + shown}});
    // Refusal order: unknown name, then index 8 or beyond, then arguments that did not parse
    // (null, with the raw text quoted), then the skill's own argument check. A refusal is answered
    // to the model as a failed tool result, not as an error of the turn.
    std::optional<std::string> refused;
    if (!known) {
      refused = "there is no tool named \"" + util::shorten(call.name, 60) + "\"";
    } else if (i >= kMaxCallsPerRound) {
      refused = "too many calls at once; make at most " + std::to_string(kMaxCallsPerRound) +
                " in one answer";
    } else if (call.arguments.is_null()) {
      refused = "the arguments are not a JSON object: " + util::shorten(call.raw, 200);
    } else {
      refused = skills::check_tool_arguments(call.name, call.arguments);
    }
    if (refused) return take_result(turn, i, skills::RunResult::failure(*refused, "refused"));
    // The answer may come at once or later, from another thread: it is taken
    // on the gateway's own thread, after this call has returned.
    std::weak_ptr<Turn> weak = turn;
    auto done = [this, weak, i](skills::RunResult result) {
      asio::post(io_, [this, weak, i, result = std::move(result)]() mutable {
        auto t = weak.lock();
        if (t && !t->over) take_result(t, i, std::move(result));
      });
    };
    // A skill that does not start gets a failure result at once, and the round goes on.
    if (!skills_->start(call.name, call.arguments, skills::Trigger::request, std::move(done))) {
      take_result(turn, i,
                  skills::RunResult::failure("the skill " + call.name + " is not available"));
    }
  }
}

// The result's JSON is cut at 24 KiB on a character boundary, sent back as a "tool" message tied
// to the call's id, and summarized in tool_runs with the item id, if any.
void Agent::take_result(const std::shared_ptr<Turn>& turn, std::size_t i, skills::RunResult result) {
  {
    const providers::ToolCall& call = turn->calls[i];
    std::string content =
        result.to_json().dump(-1, ' ', false, Json::error_handler_t::replace);
    if (content.size() > kMaxToolResult)
      content = content.substr(0, util::utf8_floor(content, kMaxToolResult)) + " …(cut)";
    providers::ChatMessage answer("tool", std::move(content));
    answer.call_id = call.id;
    answer.tool_name = call.name;
    answer.is_error = !result.ok;
    turn->request.messages.push_back(std::move(answer));
    Json record = {{"skill", util::shorten(call.name, 60)},
                   {"args", compact_arguments(call.arguments)},
                   {"ok", result.ok}};
    if (result.ok) {
      record["summary"] = util::shorten(result.summary, 300);
      if (auto id = named_id(result.data); !id.empty()) record["id"] = id;
    } else {
      record["error"] = util::shorten(result.error, 300);
    }
    turn->tool_runs.push_back(std::move(record));
  }
  run_call(turn, i + 1);
}

// Ends a turn whose model keeps silent: no first piece within the first
// limit, or no further piece within the second.
void Agent::watch(const std::shared_ptr<Turn>& turn) {
  const auto& config = engine_.config();
  const auto deadline = turn->answered ? turn->last_piece + config.model_idle_timeout
                                       : turn->started + config.model_first_byte_timeout;
  turn->timer.expires_at(deadline);
  std::weak_ptr<Turn> weak = turn;
  turn->timer.async_wait([this, weak](const boost::system::error_code& ec) {
    auto t = weak.lock();
    if (ec || !t || t->over) return;
    const auto& limits = engine_.config();
    const auto now = std::chrono::steady_clock::now();
    if (!t->answered && now - t->started >= limits.model_first_byte_timeout) {
      return finish_model_turn(
          t, "The model sent no answer within " + seconds(limits.model_first_byte_timeout) +
                 "; the turn was ended. Check that the model's server is working and try again.");
    }
    if (t->answered && now - t->last_piece >= limits.model_idle_timeout) {
      return finish_model_turn(t, "The model stopped answering for " +
                                      seconds(limits.model_idle_timeout) +
                                      "; the turn was ended. Try again.");
    }
    watch(t);
  });
}

// Runs at most once per turn because of `over`. An empty or blank reply becomes an error. The
// reply is stored before it is sent, and a storage failure turns into an error, so clients get no
// reply that was not saved. turn_status false is broadcast in every case.
void Agent::finish_model_turn(const std::shared_ptr<Turn>& turn, std::optional<std::string> error) {
  if (turn->over) return;
  turn->over = true;
  turn->timer.cancel();
  // Released after the call that may have come from inside it.
  if (turn->stream) {
    asio::post(io_, [stream = std::shared_ptr<providers::ChatStream>(std::move(turn->stream))] {});
  }
  const std::string& cid = turn->conversation_id;
  if (!error && util::trim(turn->reply).empty()) error = "The model answered with nothing.";
  if (!error) {
    try {
      Json extra = Json::object();
      if (!turn->tool_runs.empty()) extra["tool_runs"] = turn->tool_runs;
      threads_.add_message(cid, "assistant", turn->reply, extra);
      Json reply{{"type", "reply"},
                 {"conversation_id", cid},
                 {"reply", turn->reply},
                 {"intent_mode", "chat"},
                 {"text", turn->text}};
      hub_.send(turn->sender, reply);
      reply["type"] = "reply_broadcast";
      hub_.broadcast(reply, turn->sender);
    } catch (const store::StoreError& e) {
      error = std::string("The reply could not be stored: ") + e.what();
    }
    // Only a conversation this turn created, and only on success, gets a model-written title.
    if (!error && turn->created) name_conversation(cid, turn->text, turn->reply);
  }
  if (error) hub_.send(turn->sender, error_frame(cid, *error));
  hub_.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", false}});
  end_turn(turn);
}

// Both sides are cut to 2000 characters. The answer keeps its first line, without leading quotes,
// '#' or spaces and trailing quotes or periods, at most 80 characters. For example, "\"Trip
// plans.\"" becomes "Trip plans". An empty or failed answer keeps the first title.
void Agent::name_conversation(const std::string& cid, const std::string& question,
                              const std::string& answer) {
  const std::string exchange = "User: " + util::shorten(question, 2000) +
                               "\nAssistant: " + util::shorten(answer, 2000);
  engine_.ask("chat", kTitleInstruction, exchange, [this, cid](std::optional<std::string> title) {
    if (!title) return;  // the title made from the first message stays
    std::string clean = util::trim(title->substr(0, title->find('\n')));
    while (!clean.empty() && (clean.front() == '"' || clean.front() == '#' || clean.front() == ' '))
      clean.erase(0, 1);
    while (!clean.empty() && (clean.back() == '"' || clean.back() == '.')) clean.pop_back();
    clean = util::shorten(clean, 80);
    if (clean.empty()) return;
    later([this, cid, clean] {
      try {
        Json changes = Json::object();
        changes["title"] = clean;
        if (auto thread = threads_.update(cid, changes))
          hub_.broadcast({{"type", "thread_meta"}, {"thread", *thread}});
      } catch (const store::StoreError&) {
        // The first message's title stays.
      }
    });
  });
}

// The first step fires at once and each later one after delay_. The wait holds the turn strongly,
// and a cancelled wait returns without end_turn.
void Agent::run_next(const std::shared_ptr<Turn>& turn) {
  turn->timer.expires_after(turn->next == 0 ? std::chrono::milliseconds(0) : delay_);
  turn->timer.async_wait([this, turn](const boost::system::error_code& ec) {
    if (ec) return;  // cancelled: the gateway is stopping
    try {
      turn->steps[turn->next++]();
    } catch (const store::StoreError& e) {
      fail_turn(turn, std::string("The reply could not be stored: ") + e.what());
      return;
    } catch (const std::exception& e) {
      fail_turn(turn, std::string("The turn failed: ") + e.what());
      return;
    }
    if (turn->next < turn->steps.size()) {
      run_next(turn);
    } else {
      end_turn(turn);
    }
  });
}

// Tells the sender why and clears the busy state for everyone before removing the turn.
void Agent::fail_turn(const std::shared_ptr<Turn>& turn, const std::string& reason) {
  const std::string& cid = turn->conversation_id;
  hub_.send(turn->sender, error_frame(cid, reason));
  hub_.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", false}});
  end_turn(turn);
}

// Removes the entry only when it is this very turn, so a call for a turn already removed cannot
// drop one registered later under the same id.
void Agent::end_turn(const std::shared_ptr<Turn>& turn) {
  auto it = turns_.find(turn->conversation_id);
  if (it != turns_.end() && it->second == turn) turns_.erase(it);
}

}  // namespace korvel::live
