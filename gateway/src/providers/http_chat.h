// The providers reached over HTTP: Ollama (NDJSON lines), OpenAI-compatible
// servers including Gemini's (server-sent events) and Anthropic's Messages
// API (server-sent events).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider.h"

namespace korvel::providers {

// What a piece of a streamed answer held.
struct Pieces {
  std::vector<std::string> deltas;
  std::vector<ToolCall> calls;  // whole calls, in the order they were made
  std::optional<std::string> error;  // the server reported an error mid-stream
  bool finished = false;             // the server said the answer is complete
};

// Reads one wire format incrementally.
class WireReader {
 public:
  virtual ~WireReader() = default;
  virtual void feed(std::string_view bytes, Pieces& out) = 0;
  virtual void finish(Pieces& out) = 0;
};

enum class Wire { ollama, openai, anthropic };
std::unique_ptr<WireReader> make_reader(Wire wire, std::size_t max_line);

std::unique_ptr<Provider> make_http_provider(const std::string& id);

}  // namespace korvel::providers
