#include "live/agent.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "http/message.h"
#include "live/script.h"
#include "util/text.h"

namespace korvel::live {

namespace asio = boost::asio;

struct Agent::Turn {
  explicit Turn(asio::io_context& io) : timer(io) {}
  std::string conversation_id;
  ClientId sender = 0;
  std::vector<std::function<void()>> steps;
  std::size_t next = 0;
  asio::steady_timer timer;
};

Agent::Agent(asio::io_context& io, Hub& hub, threads::ThreadRepo& threads,
             std::chrono::milliseconds delay, std::filesystem::path workspace)
    : io_(io), hub_(hub), threads_(threads), delay_(delay), workspace_(std::move(workspace)) {}

Agent::~Agent() { cancel_all(); }

void Agent::cancel_all() {
  for (auto& [id, turn] : turns_) turn->timer.cancel();
  turns_.clear();
}

namespace {

Json error_frame(const std::string& conversation_id, const std::string& error) {
  Json f{{"type", "error"}, {"error", error}};
  if (!conversation_id.empty()) f["conversation_id"] = conversation_id;
  return f;
}

// A member that must be a text when present; the error text when it is not.
std::optional<std::string> check_text(const Json& object, const char* member) {
  auto it = object.find(member);
  if (it == object.end() || it->is_null() || it->is_string()) return std::nullopt;
  return std::string(member) + " must be a string";
}

std::string text_or(const Json& object, const char* member, const std::string& fallback) {
  auto it = object.find(member);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Counts the attachments of one list; false when the list is malformed.
bool count_attachments(const Json& frame, const char* member, std::size_t& count, Json& summary) {
  if (!frame.contains(member) || frame[member].is_null()) return true;
  const Json& list = frame[member];
  if (!list.is_array()) return false;
  for (const auto& item : list) {
    if (!item.is_object()) return false;
    auto url = item.find("dataUrl");
    if (url == item.end() || !url->is_string() ||
        url->get_ref<const std::string&>().rfind("data:", 0) != 0)
      return false;
    if (check_text(item, "filename") || check_text(item, "mimeType")) return false;
    Json meta{{"filename", text_or(item, "filename", "file")},
              {"mimeType", text_or(item, "mimeType", "application/octet-stream")}};
    if (item.contains("size") && item["size"].is_number()) meta["size"] = item["size"];
    summary.push_back(std::move(meta));
    ++count;
  }
  return true;
}

}  // namespace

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
  if (type == "terminal_ack") {
    const auto job = frame.find("job_id");
    const auto offset = frame.find("offset");
    if (terminal_ack_ && job != frame.end() && job->is_string() && offset != frame.end() &&
        offset->is_number_unsigned()) {
      terminal_ack_(sender, job->get<std::string>(), offset->get<std::uint64_t>());
    }
    return;
  }
  if (type != "message") return;  // nothing else is sent to us
  start_turn(sender, frame);
}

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
  if (turns_.count(cid)) {
    hub_.send(sender, error_frame(cid, "the agent is still answering in this conversation"));
    return;
  }

  TurnRequest request;
  request.text = text;
  request.attachments = attachments;
  request.build =
      text.find("[build]") != std::string::npos || text_or(frame, "intent_mode", "") == "build";
  if (text.find("[demo]") != std::string::npos) request.demo_file_path = demo_file();
  const TurnScript script = plan_turn(request);

  // The user's message is stored at once, so the thread exists while the turn
  // runs. When it cannot be stored (disk full, I/O error) there is no turn.
  bool created = false;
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
  auto to_sender = [&hub, sender](Json f) { return [&hub, sender, f] { hub.send(sender, f); }; };

  hub_.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", true}});
  hub_.broadcast({{"type", "user_message"}, {"conversation_id", cid}, {"text", text}}, sender);
  if (created) {
    if (auto t = threads_.find(cid)) hub_.broadcast({{"type", "thread_meta"}, {"thread", *t}});
  }

  steps.push_back(to_sender({{"type", "thinking"}, {"conversation_id", cid}}));
  for (const auto& p : script.progress) {
    steps.push_back(to_sender({{"type", "progress"}, {"conversation_id", cid}, {"text", p}}));
  }
  for (const auto& b : script.build_steps) {
    steps.push_back(to_sender({{"type", "build_progress"}, {"conversation_id", cid}, {"text", b}}));
  }
  if (script.fails) {
    steps.push_back(to_sender(error_frame(cid, script.error)));
  } else {
    for (const auto& d : script.deltas) {
      steps.push_back(to_sender({{"type", "reply_delta"}, {"conversation_id", cid}, {"delta", d}}));
    }
    threads::ThreadRepo& repo = threads_;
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
    });
  }
  steps.push_back([&hub, cid] {
    hub.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", false}});
  });

  turns_[cid] = turn;
  run_next(turn);
}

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

void Agent::fail_turn(const std::shared_ptr<Turn>& turn, const std::string& reason) {
  const std::string& cid = turn->conversation_id;
  hub_.send(turn->sender, error_frame(cid, reason));
  hub_.broadcast({{"type", "turn_status"}, {"conversation_id", cid}, {"running", false}});
  end_turn(turn);
}

void Agent::end_turn(const std::shared_ptr<Turn>& turn) {
  auto it = turns_.find(turn->conversation_id);
  if (it != turns_.end() && it->second == turn) turns_.erase(it);
}

}  // namespace korvel::live
