// The model providers behind one interface: a chat request goes in, the
// answer comes back in pieces on the executor's thread, then once as done
// (with the error text the user can act on when it failed).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/http_client.h"

namespace boost::asio {
class io_context;
}

namespace korvel::providers {

// A tool the model may call: its name, what it does, and a JSON schema of
// its arguments.
struct ToolDef {
  std::string name;
  std::string description;
  nlohmann::json parameters;
};

// A call the model made. `arguments` is the parsed object, or null when the
// model sent text that is not a JSON object (kept in `raw`).
struct ToolCall {
  std::string id;
  std::string name;
  nlohmann::json arguments;
  std::string raw;
};

struct ChatMessage {
  ChatMessage() = default;
  ChatMessage(std::string r, std::string c) : role(std::move(r)), content(std::move(c)) {}
  std::string role;  // "user", "assistant" or "tool"
  std::string content;
  std::vector<ToolCall> calls;  // an assistant's tool calls
  // A tool result ("tool"): the call it answers.
  std::string call_id;
  std::string tool_name;
  bool is_error = false;
};

struct ChatRequest {
  std::string model;  // empty: the provider's default
  std::string effort;
  std::string system;
  std::vector<ChatMessage> messages;  // oldest first; the last is the user's
  std::filesystem::path workdir;      // where a program runs
  std::vector<ToolDef> tools;         // offered to models that take tools
};

// Keys and addresses: the stored environment keys first, then the gateway's
// own environment.
class Env {
 public:
  Env() = default;
  explicit Env(std::map<std::string, std::string> stored) : stored_(std::move(stored)) {}
  std::optional<std::string> get(const std::string& name) const;
  const std::map<std::string, std::string>& stored() const { return stored_; }
  // Replaces every secret value (stored keys but addresses such as *_HOST and
  // *_URL, and the *_API_KEY of the environment) in a text.
  std::string redact(std::string text) const;

 private:
  std::map<std::string, std::string> stored_;
};

// Names that change how programs run (what they load, where they find
// programs and libraries, what a shell or git runs first): never taken from
// the stored keys and never passed to a program from them.
bool reserved_env_name(const std::string& name);

// A stored key handed to the programs the gateway starts (chat programs,
// coding-agent runs): not reserved, and not one of the gateway's own settings
// (chat channel tokens, Google authorisation), which no program needs.
bool passed_to_programs(const std::string& name);

struct ChatSink {
  std::function<void(std::string text)> delta;
  // A whole tool call, before `done`; unset: calls are dropped.
  std::function<void(ToolCall call)> tool_call;
  std::function<void(std::optional<std::string> error)> done;
};

// A running answer; destroying it stops it, and no handler runs afterwards.
class ChatStream {
 public:
  virtual ~ChatStream() = default;
};

struct Started {
  std::unique_ptr<ChatStream> stream;
  std::string error;  // set when nothing started
};

struct Services {
  boost::asio::io_context& io;
  HttpClient& http;
  std::size_t max_line = 1024 * 1024;
  std::size_t max_answer = 16 * 1024 * 1024;
};

class Provider {
 public:
  virtual ~Provider() = default;
  // The name users know ("Anthropic", "Ollama").
  virtual std::string label() const = 0;
  // Nothing when usable; otherwise what is missing, said so the user can fix it.
  virtual std::optional<std::string> missing(const Env& env) const = 0;
  // Whether its wire format carries tool calls (the chat programs' does not).
  virtual bool takes_tools() const { return false; }
  virtual Started chat(Services& services, const ChatRequest& request, const Env& env,
                       ChatSink sink) = 0;
};

// The provider of a registry id ("ollama", "openai", "gemini", "anthropic",
// "claude-code", "codex"), or nothing.
std::unique_ptr<Provider> make_provider(const std::string& id);

// The Ollama server's address: OLLAMA_HOST (with http:// added when it has no
// scheme), else http://127.0.0.1:11434.
std::string ollama_address(const Env& env);

// The text of an error answer's body: error.message, error, message, or the
// body itself (shortened).
std::string error_message_of(const std::string& body);

}  // namespace korvel::providers
