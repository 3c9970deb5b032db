/*
 * Turns a ChatRequest into a streamed HTTP request for one of three wire formats, and turns the
 * streamed answer back into text deltas, whole tool calls, an error or a finish signal.
 * HttpProvider picks a Spec by id, checks the key and base address from Env, builds the JSON body
 * with messages_of and tools_of, and hands it to an HttpChat. HttpChat starts the transfer on the
 * shared HttpClient, feeds each body chunk to the WireReader that make_reader chose, and passes
 * the resulting Pieces to the ChatSink. Once end() has run, the transfer is cancelled, the sink's
 * done has been called at most once, and later callbacks are ignored.
 */
#include "providers/http_chat.h"

#include <map>

#include <nlohmann/json.hpp>

#include "providers/stream_parsers.h"

namespace korvel::providers {

using Json = nlohmann::json;

namespace {

// Caps how much of an answer with status 400 or above is kept for its error message.
constexpr std::size_t kMaxErrorBody = 64 * 1024;
// Longest argument text one streamed tool call may gather before the OpenAI and Anthropic readers
// report an error.
constexpr std::size_t kMaxArguments = 256 * 1024;

// Parses without throwing. Malformed text yields a discarded value, which fails every is_object or
// is_string check, so callers only need to test the type.
Json parse(std::string_view text) { return Json::parse(text, nullptr, false); }

// Walks the keys in order through nested objects. Any missing key, non-object step or non-string
// end yields an empty string; for example, {"delta":{"content":7}} with the path delta, content
// gives "".
std::string text_at(const Json& j, std::initializer_list<const char*> path) {
  const Json* at = &j;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return {};
    at = &(*at)[key];
  }
  return at->is_string() ? at->get<std::string>() : std::string();
}

// Only integer numbers count, so a float or string value falls back.
int int_at(const Json& j, const char* key, int fallback) {
  if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return fallback;
  return j[key].get<int>();
}

// A call from its parts; arguments may come as an object or as JSON text.
ToolCall make_call(std::string id, std::string name, const Json& arguments) {
  // Starts with empty-object arguments and no raw text, so absent or null arguments end as {}.
  ToolCall c{std::move(id), std::move(name), Json::object(), ""};
  if (arguments.is_object()) {
    c.arguments = arguments;
  } else if (arguments.is_string()) {
    const std::string& text = arguments.get_ref<const std::string&>();
    // Whitespace-only text keeps the empty object.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return c;
    Json parsed = parse(text);
    if (parsed.is_object()) {
      c.arguments = std::move(parsed);
    } else {
      // Text that is not a JSON object, such as [1,2] or cut-off JSON, is kept verbatim in raw,
      // with arguments set to null so the two cases can be told apart.
      c.arguments = nullptr;
      c.raw = text;
    }
  } else if (!arguments.is_null()) {
    // Any other type, such as a number, array or bool, is serialised into raw the same way.
    c.arguments = nullptr;
    c.raw = arguments.dump();
  }
  return c;
}

// A call whose arguments arrive in pieces (OpenAI's deltas, Anthropic's
// partial JSON).
struct PartialCall {
  // name and arguments are appended piece by piece, while id is replaced whenever a piece carries
  // one.
  std::string id, name, arguments;
};

// Reads the body line by line, each line being one JSON object. finish() handles a last line that
// had no newline.
class OllamaReader : public WireReader {
 public:
  explicit OllamaReader(std::size_t max_line) : lines_(max_line) {}
  void feed(std::string_view bytes, Pieces& out) override {
    for (const auto& line : lines_.feed(bytes)) take(line, out);
    // The error is set after the complete lines were taken, so their pieces still reach the sink
    // before the stream ends.
    if (lines_.too_long()) out.error = "a line of the answer is longer than allowed";
  }
  void finish(Pieces& out) override {
    const std::string rest = lines_.finish();
    if (!rest.empty()) take(rest, out);
  }

 private:
  void take(const std::string& line, Pieces& out) {
    // Blank lines between objects are skipped rather than treated as a bad format.
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    Json j = parse(line);
    if (!j.is_object()) {
      out.error = "the answer is not in Ollama's format";
      return;
    }
    // An object with an error key ends the stream with the server's message, and any content on
    // the same line is ignored.
    if (j.contains("error")) {
      out.error = error_message_of(line);
      return;
    }
    std::string piece = text_at(j, {"message", "content"});
    if (!piece.empty()) out.deltas.push_back(std::move(piece));
    if (j.contains("message") && j["message"].is_object()) {
      const Json& calls = j["message"].value("tool_calls", Json::array());
      for (const auto& call : calls.is_array() ? calls : Json::array()) {
        if (!call.is_object() || !call.contains("function") || !call["function"].is_object())
          continue;
        const Json& f = call["function"];
        std::string id = text_at(call, {"id"});
        // Calls without an id are numbered from a per-reader counter (call-1, call-2, …), which
        // keeps ids distinct within this answer.
        if (id.empty()) id = "call-" + std::to_string(++calls_);
        out.calls.push_back(make_call(std::move(id), text_at(f, {"name"}),
                                      f.value("arguments", Json::object())));
      }
    }
    // done set to true is the only signal that the answer is complete.
    if (j.value("done", false)) out.finished = true;
  }
  LineReader lines_;
  int calls_ = 0;
};

// The server-sent-event formats: whole events go to take().
class SseWireReader : public WireReader {
 public:
  // events_ turns bytes into whole server-sent events, so subclasses see only complete events
  // through take().
  explicit SseWireReader(std::size_t max_line) : events_(max_line) {}
  void feed(std::string_view bytes, Pieces& out) override {
    for (const auto& e : events_.feed(bytes)) take(e, out);
    if (events_.too_long()) out.error = "a line of the answer is longer than allowed";
  }
  void finish(Pieces& out) override {
    // A final event that is not followed by a blank line is still handed over at the end of the
    // body.
    if (auto e = events_.finish()) take(*e, out);
  }

 protected:
  virtual void take(const SseReader::Event& e, Pieces& out) = 0;

 private:
  SseReader events_;
};

// Text arrives as choices[].delta.content. Tool calls arrive as fragments keyed by index, are
// gathered in partial_, and become calls only when a choice finishes or [DONE] arrives.
class OpenAiReader : public SseWireReader {
 public:
  using SseWireReader::SseWireReader;

 protected:
  void take(const SseReader::Event& e, Pieces& out) override {
    // [DONE] is not JSON, so it is checked before parsing, and any calls not yet emitted are
    // flushed first.
    if (e.data == "[DONE]") {
      emit(out);
      out.finished = true;
      return;
    }
    Json j = parse(e.data);
    // Events whose data is not a JSON object are skipped.
    if (!j.is_object()) return;
    if (j.contains("error")) {
      out.error = error_message_of(e.data);
      return;
    }
    if (!j.contains("choices") || !j["choices"].is_array()) return;
    for (const auto& choice : j["choices"]) {
      if (!choice.is_object()) continue;
      std::string piece = text_at(choice, {"delta", "content"});
      if (!piece.empty()) out.deltas.push_back(std::move(piece));
      if (choice.contains("delta") && choice["delta"].is_object()) {
        const Json& calls = choice["delta"].value("tool_calls", Json::array());
        // Fallback index for fragments that lack one: their position in this delta's list, so the
        // first such fragment maps to 0 and the second to 1.
        int position = 0;
        for (const auto& call : calls.is_array() ? calls : Json::array()) {
          if (!call.is_object()) continue;
          const int index = int_at(call, "index", position++);
          // operator[] creates the entry on a call's first fragment, and later fragments with the
          // same index extend it.
          PartialCall& p = partial_[index];
          if (call.contains("id") && call["id"].is_string()) p.id = call["id"];
          const Json f = call.value("function", Json::object());
          if (!f.is_object()) continue;
          // Names are concatenated across fragments, just like the arguments.
          if (f.contains("name") && f["name"].is_string()) p.name += f["name"].get<std::string>();
          if (f.contains("arguments")) {
            const Json& a = f["arguments"];
            // String fragments are appended raw. Any other value is appended as its JSON text, so
            // {"a":1} adds the seven characters {"a":1}.
            p.arguments += a.is_string() ? a.get<std::string>() : a.dump();
          }
          // The limit is checked after every fragment, so one call's text stays bounded however
          // many pieces it came in. Returning leaves the rest of this event unread.
          if (p.arguments.size() > kMaxArguments) {
            out.error = "a tool call's arguments are longer than allowed";
            return;
          }
        }
      }
      // A finish_reason string flushes every gathered call, not only this choice's, because
      // partial_ is keyed by call index alone.
      if (choice.contains("finish_reason") && choice["finish_reason"].is_string()) emit(out);
    }
  }

 private:
  // The calls gathered so far, complete once the choice has finished.
  void emit(Pieces& out) {
    // std::map iterates in ascending index, so calls come out in index order.
    for (auto& [index, p] : partial_) {
      // A call without an id gets one from its index, for example call-0.
      std::string id = p.id.empty() ? "call-" + std::to_string(index) : p.id;
      out.calls.push_back(make_call(std::move(id), p.name, Json(p.arguments)));
    }
    // Cleared so that a [DONE] arriving after a finish_reason does not emit the same calls twice.
    partial_.clear();
  }
  std::map<int, PartialCall> partial_;
};

// Works from typed events. Text arrives in content_block_delta, while a tool_use block is opened
// by content_block_start, filled by partial_json deltas and emitted whole at content_block_stop.
class AnthropicReader : public SseWireReader {
 public:
  using SseWireReader::SseWireReader;

 protected:
  void take(const SseReader::Event& e, Pieces& out) override {
    Json j = parse(e.data);
    if (!j.is_object()) return;
    // The type field inside the data wins, and the SSE event name is only the fallback.
    const std::string type = j.value("type", e.event);
    if (type == "error") {
      out.error = error_message_of(e.data);
    } else if (type == "content_block_start") {
      const Json block = j.value("content_block", Json::object());
      // Only tool_use blocks are tracked. Text blocks need no state because their deltas are
      // passed straight on.
      if (text_at(block, {"type"}) == "tool_use")
        partial_[int_at(j, "index", 0)] = {text_at(block, {"id"}), text_at(block, {"name"}), ""};
    } else if (type == "content_block_delta") {
      // A delta may carry text or partial_json. Both are read, and whichever is absent yields an
      // empty string.
      std::string piece = text_at(j, {"delta", "text"});
      if (!piece.empty()) out.deltas.push_back(std::move(piece));
      // Deltas for an index with no open tool_use block contribute only text.
      auto it = partial_.find(int_at(j, "index", 0));
      if (it != partial_.end()) {
        it->second.arguments += text_at(j, {"delta", "partial_json"});
        if (it->second.arguments.size() > kMaxArguments)
          out.error = "a tool call's arguments are longer than allowed";
      }
    } else if (type == "content_block_stop") {
      auto it = partial_.find(int_at(j, "index", 0));
      // Stopping a text block finds no entry and does nothing.
      if (it == partial_.end()) return;
      out.calls.push_back(make_call(it->second.id, it->second.name, Json(it->second.arguments)));
      partial_.erase(it);
    } else if (type == "message_stop") {
      // message_stop is the only event that marks the answer finished.
      out.finished = true;
    }
  }

 private:
  std::map<int, PartialCall> partial_;  // by content block index
};

// A fixed description of one provider: its display label, wire format, key variable, and the
// variable that can override the default base address.
struct Spec {
  std::string label;
  Wire wire;
  std::string key_name;   // empty: no key needed
  std::string base_name;  // the environment key holding another address
  std::string default_base;
};

// Any id other than ollama, anthropic or gemini gets the OpenAI spec. Ollama has neither a key
// name nor a default base, because ollama_address supplies the address.
Spec spec_of(const std::string& id) {
  if (id == "ollama") return {"Ollama", Wire::ollama, "", "OLLAMA_HOST", ""};
  if (id == "anthropic")
    return {"Anthropic", Wire::anthropic, "ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL",
            "https://api.anthropic.com"};
  if (id == "gemini")
    return {"Gemini", Wire::openai, "GEMINI_API_KEY", "GEMINI_BASE_URL",
            "https://generativelanguage.googleapis.com/v1beta/openai"};
  return {"OpenAI", Wire::openai, "OPENAI_API_KEY", "OPENAI_BASE_URL",
          "https://api.openai.com/v1"};
}

// Removes every trailing slash so request paths can be appended, e.g. a/v1// becomes a/v1.
std::string strip_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The tools as each format describes them.
Json tools_of(Wire wire, const std::vector<ToolDef>& tools) {
  // Anthropic takes a flat entry with input_schema. The other formats nest name, description and
  // parameters under a function object of type function.
  Json out = Json::array();
  for (const auto& t : tools) {
    if (wire == Wire::anthropic) {
      out.push_back({{"name", t.name}, {"description", t.description}, {"input_schema", t.parameters}});
    } else {
      out.push_back({{"type", "function"},
                     {"function",
                      {{"name", t.name}, {"description", t.description}, {"parameters", t.parameters}}}});
    }
  }
  return out;
}

// Calls whose arguments were kept only as raw text are sent back with an empty object, so the
// request always carries an object there.
Json arguments_of(const ToolCall& c) {
  return c.arguments.is_object() ? c.arguments : Json::object();
}

// The conversation in a format's own shape: the system text first (but for
// Anthropic, which takes it apart), calls and their results as each expects.
Json messages_of(Wire wire, const ChatRequest& req) {
  Json out = Json::array();
  // Anthropic's system text goes into the body's top-level system field instead, which chat()
  // adds.
  if (wire != Wire::anthropic && !req.system.empty())
    out.push_back({{"role", "system"}, {"content", req.system}});
  for (const auto& m : req.messages) {
    if (m.role == "tool") {
      if (wire == Wire::anthropic) {
        Json block = {{"type", "tool_result"}, {"tool_use_id", m.call_id}, {"content", m.content}};
        if (m.is_error) block["is_error"] = true;
        // Results of one round travel together in one user message.
        if (!out.empty() && out.back()["role"] == "user" && out.back()["content"].is_array()) {
          out.back()["content"].push_back(std::move(block));
        } else {
          // A tool result that follows a plain user message, whose content is a string, starts a
          // new user message instead of joining it.
          out.push_back({{"role", "user"}, {"content", Json::array({std::move(block)})}});
        }
      } else if (wire == Wire::ollama) {
        // Ollama's results name the tool rather than the call id.
        out.push_back({{"role", "tool"}, {"tool_name", m.tool_name}, {"content", m.content}});
      } else {
        // OpenAI-style results carry the id of the call they answer.
        out.push_back({{"role", "tool"}, {"tool_call_id", m.call_id}, {"content", m.content}});
      }
      continue;
    }
    // Messages without calls, of any role, pass through as just role and content.
    if (m.calls.empty()) {
      out.push_back({{"role", m.role}, {"content", m.content}});
      continue;
    }
    if (wire == Wire::anthropic) {
      Json blocks = Json::array();
      // Empty text is left out, so an assistant turn made only of calls has just tool_use blocks.
      if (!m.content.empty()) blocks.push_back({{"type", "text"}, {"text", m.content}});
      for (const auto& c : m.calls)
        blocks.push_back({{"type", "tool_use"}, {"id", c.id}, {"name", c.name}, {"input", arguments_of(c)}});
      out.push_back({{"role", "assistant"}, {"content", std::move(blocks)}});
      continue;
    }
    Json calls = Json::array();
    for (const auto& c : m.calls) {
      Json f = {{"name", c.name}};
      if (wire == Wire::ollama) {
        f["arguments"] = arguments_of(c);
        calls.push_back({{"function", std::move(f)}});
      } else {
        // The OpenAI format gets the arguments as JSON text while Ollama gets an object, and ids
        // are sent only in the OpenAI form.
        f["arguments"] = arguments_of(c).dump();
        calls.push_back({{"id", c.id}, {"type", "function"}, {"function", std::move(f)}});
      }
    }
    out.push_back({{"role", "assistant"}, {"content", m.content}, {"tool_calls", std::move(calls)}});
  }
  return out;
}

// One streamed answer over HTTP.
class HttpChat : public ChatStream {
 public:
  HttpChat(Services& services, std::string label, std::string address, Wire wire, Env env,
           ChatSink sink)
      : http_(services.http),
        label_(std::move(label)),
        address_(std::move(address)),
        reader_(make_reader(wire, services.max_line)),
        env_(std::move(env)),
        sink_(std::move(sink)) {}
  // Destroying the stream before the transfer ended cancels it, so no handler runs against a
  // destroyed stream.
  ~HttpChat() override {
    if (id_) http_.cancel(id_);
  }

  void start(HttpRequest request) {
    HttpHandlers h;
    // The handlers capture this, which is why both the destructor and end() cancel the transfer.
    h.data = [this](int status, std::string bytes) { on_data(status, std::move(bytes)); };
    h.done = [this](const HttpResult& r) { on_done(r); };
    id_ = http_.start(std::move(request), std::move(h));
  }

 private:
  void on_data(int status, std::string bytes) {
    // After end(), any chunks still queued on the executor are dropped.
    if (ended_) return;
    // Error bodies are not fed to the reader but kept for on_done. For example, a 401 body
    // {"error":{"message":"bad key"}} becomes "OpenAI answered 401: bad key".
    if (status >= 400) {
      if (error_body_.size() < kMaxErrorBody) error_body_ += bytes.substr(0, kMaxErrorBody);
      return;
    }
    Pieces p;
    reader_->feed(bytes, p);
    deliver(p);
  }
  void on_done(const HttpResult& r) {
    // The transfer is already over, so end() must not try to cancel it.
    id_ = 0;
    if (ended_) return;
    // An error status is reported first, even when the transfer also failed.
    if (r.status >= 400) {
      return end(label_ + " answered " + std::to_string(r.status) + ": " +
                 error_message_of(error_body_));
    }
    if (r.connect_failed) {
      // A refused connection to Ollama gets its own message.
      if (label_ == "Ollama") return end("Ollama is not running at " + address_);
      return end("Could not reach " + label_ + " at " + address_ + ": " + r.error);
    }
    if (r.too_large) return end("The answer from " + label_ + " is larger than allowed");
    // An error with no status at all means no answer came back.
    if (!r.error.empty() && r.status == 0)
      return end("Could not reach " + label_ + " at " + address_ + ": " + r.error);
    Pieces p;
    reader_->finish(p);
    deliver(p);
    // If the last buffered piece finished or failed the answer, end() has already run and nothing
    // more is reported.
    if (ended_) return;
    // Reaching here means the body ended without the format's finish marker. With a transfer error
    // it broke off; without one, it was cut off.
    if (!r.error.empty()) return end("The answer from " + label_ + " broke off: " + r.error);
    end("The answer from " + label_ + " was cut off before it ended");
  }
  // ended_ is checked before each item because a sink callback may end the stream. The error is
  // reported only after the deltas and calls of the same Pieces.
  void deliver(const Pieces& p) {
    for (const auto& d : p.deltas) {
      if (ended_) return;
      sink_.delta(d);
    }
    for (const auto& c : p.calls) {
      if (ended_) return;
      if (sink_.tool_call) sink_.tool_call(c);
    }
    if (p.error) return end(label_ + " reported an error: " + *p.error);
    // When one Pieces has both an error and finished, the error wins, because end ignores a second
    // call.
    if (p.finished) end(std::nullopt);
  }
  void end(std::optional<std::string> error) {
    if (ended_) return;
    // Set before anything else, so calls made back into the stream from the sink return at once.
    ended_ = true;
    if (id_) {
      http_.cancel(id_);
      id_ = 0;
    }
    // Stored secret values are replaced in the message before the sink sees it.
    if (error) error = env_.redact(*error);
    // The sink may destroy this stream: nothing of it is touched afterwards.
    auto done = sink_.done;
    done(std::move(error));
  }

  HttpClient& http_;
  std::string label_;
  std::string address_;
  std::unique_ptr<WireReader> reader_;
  Env env_;
  ChatSink sink_;
  // Zero means no transfer is running.
  std::uint64_t id_ = 0;
  bool ended_ = false;
  std::string error_body_;
};

class HttpProvider : public Provider {
 public:
  explicit HttpProvider(const std::string& id) : spec_(spec_of(id)) {}
  std::string label() const override { return spec_.label; }
  bool takes_tools() const override { return true; }

  std::optional<std::string> missing(const Env& env) const override {
    // Ollama's spec has no key name, so its key is never reported as missing.
    if (!spec_.key_name.empty() && !env.get(spec_.key_name))
      return "No API key for " + spec_.label + " — add " + spec_.key_name +
             " in Settings → Environment variables";
    return std::nullopt;
  }

  Started chat(Services& services, const ChatRequest& req, const Env& env,
               ChatSink sink) override {
    if (auto why = missing(env)) return {nullptr, *why};
    // Ollama's address comes from ollama_address, which adds a scheme when none is given. The
    // others take the override or the default, with trailing slashes removed.
    const std::string base = spec_.wire == Wire::ollama
                                 ? ollama_address(env)
                                 : strip_slash(env.get(spec_.base_name).value_or(spec_.default_base));
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0)
      return {nullptr, spec_.base_name + " must start with http:// or https://"};
    HttpRequest r;
    r.max_bytes = services.max_answer;
    r.headers.push_back("Content-Type: application/json");
    Json body = {{"model", req.model}, {"stream", true}, {"messages", messages_of(spec_.wire, req)}};
    if (!req.tools.empty()) body["tools"] = tools_of(spec_.wire, req.tools);
    if (spec_.wire == Wire::anthropic) {
      // Anthropic bodies carry a fixed max_tokens limit and the system text as a top-level field.
      body["max_tokens"] = 8192;
      if (!req.system.empty()) body["system"] = req.system;
      r.url = base + "/v1/messages";
      // missing() has already confirmed the key is set, so the optional holds a value.
      r.headers.push_back("x-api-key: " + *env.get(spec_.key_name));
      r.headers.push_back("anthropic-version: 2023-06-01");
    } else if (spec_.wire == Wire::ollama) {
      r.url = base + "/api/chat";
    } else {
      r.url = base + "/chat/completions";
      r.headers.push_back("Authorization: Bearer " + *env.get(spec_.key_name));
    }
    // error_handler_t::replace swaps invalid UTF-8 in user text for replacement characters instead
    // of throwing during dump.
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The Env is copied into the stream so it can still redact errors after chat() returns.
    auto chat = std::make_unique<HttpChat>(services, spec_.label, base, spec_.wire, env,
                                           std::move(sink));
    chat->start(std::move(r));
    return {std::move(chat), ""};
  }

 private:
  Spec spec_;
};

}  // namespace

// Values other than ollama and anthropic fall through to the OpenAI reader.
std::unique_ptr<WireReader> make_reader(Wire wire, std::size_t max_line) {
  switch (wire) {
    case Wire::ollama:
      return std::make_unique<OllamaReader>(max_line);
    case Wire::anthropic:
      return std::make_unique<AnthropicReader>(max_line);
    case Wire::openai:
      break;
  }
  return std::make_unique<OpenAiReader>(max_line);
}

std::unique_ptr<Provider> make_http_provider(const std::string& id) {
  return std::make_unique<HttpProvider>(id);
}

}  // namespace korvel::providers
