// Runs chat turns: through the chat role's model when one is set up (its
// answer streamed as it arrives), else the scripted agent's sequence of
// frames paced by a timer on the server's executor (no thread per turn). A
// client that goes away mid-turn is simply skipped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "live/hub.h"
#include "providers/engine.h"
#include "skills/runners.h"
#include "threads/thread_repo.h"

namespace boost::asio {
class io_context;
}

namespace korvel::live {

class Lane;

class Agent {
 public:
  Agent(boost::asio::io_context& io, Hub& hub, threads::ThreadRepo& threads,
        std::chrono::milliseconds delay, std::filesystem::path workspace,
        providers::Engine& engine, store::Store& store);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // A client's acknowledgement of a runner job's output: it has taken in
  // every byte before `offset`.
  using TerminalAck = std::function<void(ClientId, const std::string& job_id, std::uint64_t offset)>;
  void set_terminal_ack(TerminalAck ack) { terminal_ack_ = std::move(ack); }

  // The built-in skills the chat model may call as tools.
  void use_skills(skills::Runners& runners) { skills_ = &runners; }

  // Handles one text frame received from a client.
  void on_frame(ClientId sender, const std::string& text);
  // Runs `work` once the connections ready now have been served, after the
  // live work posted before it (see Lane).
  void later(std::function<void()> work);
  std::size_t running() const { return turns_.size(); }
  void cancel_all();

 private:
  struct Turn;
  void run_next(const std::shared_ptr<Turn>& turn);
  // Ends a turn whose step failed: the sender learns why, everyone that the
  // turn is over; what was stored before stays.
  void fail_turn(const std::shared_ptr<Turn>& turn, const std::string& reason);
  void end_turn(const std::shared_ptr<Turn>& turn);
  void start_turn(ClientId sender, const Json& frame);
  // A turn answered by the chat role's model, streamed as it arrives.
  void start_model_turn(const std::shared_ptr<Turn>& turn, const providers::Choice& choice,
                        const std::string& attachments_text);
  // Sends the turn's request (one round) to the model.
  void ask_model(const std::shared_ptr<Turn>& turn);
  // A round's answer is complete: its tool calls run and the next round
  // starts, or the turn ends.
  void on_answer(const std::shared_ptr<Turn>& turn, std::optional<std::string> error);
  // Runs the round's calls one after another (a skill may answer later),
  // then asks the model again or ends the turn.
  void run_tools(const std::shared_ptr<Turn>& turn);
  void run_call(const std::shared_ptr<Turn>& turn, std::size_t index);
  void take_result(const std::shared_ptr<Turn>& turn, std::size_t index, skills::RunResult result);
  void after_tools(const std::shared_ptr<Turn>& turn);
  void ask_again(const std::shared_ptr<Turn>& turn);
  void watch(const std::shared_ptr<Turn>& turn);
  // Asks the chat model for the title of a new conversation; the title made
  // from the first message stays when it does not answer.
  void name_conversation(const std::string& cid, const std::string& question,
                         const std::string& answer);
  void finish_model_turn(const std::shared_ptr<Turn>& turn, std::optional<std::string> error);
  std::string demo_file();

  boost::asio::io_context& io_;
  std::unique_ptr<Lane> lane_;
  Hub& hub_;
  threads::ThreadRepo& threads_;
  std::chrono::milliseconds delay_;
  std::filesystem::path workspace_;
  providers::Engine& engine_;
  store::Store& store_;
  std::map<std::string, std::shared_ptr<Turn>> turns_;  // by conversation id
  TerminalAck terminal_ack_;
  skills::Runners* skills_ = nullptr;
};

}  // namespace korvel::live
