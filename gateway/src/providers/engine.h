// The engine's door to the user's models: which model holds a role, the
// environment its provider reads, and chats through it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/config.h"
#include "providers/embeddings.h"
#include "providers/provider.h"
#include "store/store.h"

namespace boost::asio {
class io_context;
}

namespace korvel::providers {

struct Choice {
  std::string model_id;
  std::string provider;  // registry provider id
  std::string model;     // empty: the provider's default
  std::string effort;
  // The model is offered tools: its format carries them and it has not
  // refused them before (the entry's "tools": false).
  bool tools = false;
};

class Engine {
 public:
  Engine(boost::asio::io_context& io, store::Store& store, const app::Config& config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The model holding a role ("chat", "builder"), or nothing when the
  // scripted agent stands in: no model holds it, the entry is gone or
  // disabled, or it is a program that is not on the PATH (or programs are
  // scripted, as in the tests).
  std::optional<Choice> model_for(const std::string& role) const;
  // Stored keys are read at every call, so a key saved in the settings
  // serves the next turn.
  Env env() const;
  // Remembers on the model's entry that it refuses tools.
  void refuses_tools(const std::string& model_id);
  Started chat(const Choice& choice, ChatRequest request, ChatSink sink);
  // Asks a role's model one question and hands the whole answer (or nothing,
  // when no model answers) to `done` on the executor's thread.
  void ask(const std::string& role, const std::string& system, const std::string& question,
           std::function<void(std::optional<std::string>)> done);

  // The embedding model that serves now, if any (see pick_embedder).
  std::optional<Embedder> embedder() const;
  // Vectors for `texts`, one each, handed to `done` on the executor's
  // thread; nothing when the server fails or answers something else.
  void embed(const Embedder& embedder, const std::vector<std::string>& texts,
             std::function<void(std::optional<std::vector<Vector>>)> done);

  const app::Config& config() const { return config_; }

 private:
  boost::asio::io_context& io_;
  store::Store& store_;
  const app::Config& config_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<Services> services_;
};

// Reads the stored environment keys through any connection to the store.
Env stored_env(const store::Store& store);

}  // namespace korvel::providers
