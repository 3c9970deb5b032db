/*
 * Connects the gateway to the configured model providers by reading roles and model entries from
 * the store. model_for resolves a role to a Choice. chat fills the request's empty fields and
 * starts the provider's stream. ask and embed wrap chat and the HTTP client with one overall
 * timer, so each caller gets exactly one callback from either the end of the stream or transfer,
 * or the timer, whichever comes first.
 */
#include "providers/engine.h"

#include <csignal>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "access/child_process.h"
#include "providers/cli.h"

namespace korvel::providers {

using Json = nlohmann::json;

namespace {

// Other providers get an empty model, which leaves the choice to the provider.
const char* default_model(const std::string& provider) {
  if (provider == "anthropic") return "claude-sonnet-4-5";
  if (provider == "openai") return "gpt-5";
  if (provider == "gemini") return "gemini-2.5-pro";
  return "";
}

}  // namespace

Env stored_env(const store::Store& store) {
  std::map<std::string, std::string> keys;
  // Each record's id is the variable name, and a record without "value" gives an empty string.
  for (const auto& r : store.list("env-keys")) keys[r.id] = r.data.value("value", std::string());
  return Env(std::move(keys));
}

Engine::Engine(boost::asio::io_context& io, store::Store& store, const app::Config& config)
    : io_(io), store_(store), config_(config), http_(std::make_unique<HttpClient>(io)) {
  // A program that ends before reading its prompt must not end the gateway.
  std::signal(SIGPIPE, SIG_IGN);
  services_ = std::make_unique<Services>(Services{io_, *http_, config_.model_max_line, config_.model_max_answer});
}

Engine::~Engine() = default;

Env Engine::env() const { return stored_env(store_); }

std::optional<Choice> Engine::model_for(const std::string& role) const {
  auto roles = store_.get("app", "roles");
  if (!roles) return std::nullopt;
  const std::string id = roles->data.value(role, "");
  if (id.empty()) return std::nullopt;
  auto entry = store_.get("models", id);
  // A missing "enabled" member counts as enabled.
  if (!entry || !entry->data.value("enabled", true)) return std::nullopt;
  Choice c;
  c.model_id = id;
  c.provider = entry->data.value("provider", "");
  c.model = entry->data.value("model", "");
  c.effort = entry->data.value("effort", "");
  if (c.model.empty()) c.model = default_model(c.provider);
  const std::string program = cli_program(c.provider);
  // A CLI program counts as unavailable when programs are scripted or it is not found, and the
  // role then has no model.
  if (!program.empty() && (config_.scripted_programs || !access::find_program(program)))
    return std::nullopt;
  auto provider = make_provider(c.provider);
  if (!provider) return std::nullopt;
  // Tools stay on unless the entry holds exactly false, so a missing member or any other value
  // keeps them on. refuses_tools writes that false.
  c.tools = provider->takes_tools() && entry->data.value("tools", Json(true)) != Json(false);
  return c;
}

void Engine::refuses_tools(const std::string& model_id) {
  auto entry = store_.get("models", model_id);
  if (!entry) return;
  Json data = entry->data;
  data["tools"] = false;
  store_.put("models", model_id, data);
}

Started Engine::chat(const Choice& choice, ChatRequest request, ChatSink sink) {
  auto provider = make_provider(choice.provider);
  if (!provider) return {nullptr, "unknown provider: " + choice.provider};
  if (request.model.empty()) request.model = choice.model;
  if (request.effort.empty()) request.effort = choice.effort;
  if (request.workdir.empty()) request.workdir = config_.workspace_dir;
  // The environment is read once, so the availability check and the chat see the same keys.
  const Env env = this->env();
  if (auto why = provider->missing(env)) return {nullptr, *why};
  return provider->chat(*services_, request, env, std::move(sink));
}

void Engine::ask(const std::string& role, const std::string& system, const std::string& question,
                 std::function<void(std::optional<std::string>)> done) {
  auto choice = model_for(role);
  if (!choice) return done(std::nullopt);
  struct Pending {
    explicit Pending(boost::asio::io_context& io) : limit(io) {}
    std::unique_ptr<ChatStream> stream;
    std::string text;
    boost::asio::steady_timer limit;
    bool over = false;
  };
  auto pending = std::make_shared<Pending>(io_);
  ChatRequest req;
  req.system = system;
  req.messages.push_back({"user", question});
  ChatSink sink;
  sink.delta = [p = pending.get()](std::string t) {
    // Whole deltas are appended while the text is under 64 KiB, so the text can go past that by
    // one delta.
    if (p->text.size() < 64 * 1024) p->text += t;
  };
  sink.done = [this, pending, done](std::optional<std::string> error) {
    // over lets the first of completion and timer win, and the other then does nothing, so done
    // runs once.
    if (pending->over) return;
    pending->over = true;
    pending->limit.cancel();
    std::optional<std::string> answer;
    if (!error) answer = pending->text;
    // The stream is released after its own call has returned.
    boost::asio::post(io_, [pending] { pending->stream.reset(); });
    done(std::move(answer));
  };
  auto started = chat(*choice, std::move(req), std::move(sink));
  if (!started.stream) return done(std::nullopt);
  pending->stream = std::move(started.stream);
  // A model that keeps silent does not hold the question for ever.
  pending->limit.expires_after(config_.model_first_byte_timeout + config_.model_idle_timeout);
  pending->limit.async_wait([pending, done](const boost::system::error_code& ec) {
    if (ec || pending->over) return;
    pending->over = true;
    pending->stream.reset();
    done(std::nullopt);
  });
}

std::optional<Embedder> Engine::embedder() const { return pick_embedder(store_, env()); }

void Engine::embed(const Embedder& embedder, const std::vector<std::string>& texts,
                   std::function<void(std::optional<std::vector<Vector>>)> done) {
  struct Pending {
    explicit Pending(boost::asio::io_context& io) : limit(io) {}
    std::string body;
    int status = 0;
    std::uint64_t transfer = 0;
    boost::asio::steady_timer limit;
    bool over = false;
  };
  auto pending = std::make_shared<Pending>(io_);
  HttpHandlers handlers;
  handlers.data = [p = pending.get()](int status, std::string bytes) {
    p->status = status;
    p->body += bytes;
  };
  handlers.done = [pending, embedder, count = texts.size(), done](const HttpResult& r) {
    if (pending->over) return;
    pending->over = true;
    pending->limit.cancel();
    const bool ok = r.error.empty() && r.status == 200;
    // Only a transfer with no error and status 200 is parsed, and the body is all data chunks
    // joined in order.
    done(ok ? read_vectors(embedder, pending->body, count) : std::nullopt);
  };
  pending->transfer = http_->start(embed_request(embedder, texts), std::move(handlers));
  pending->limit.expires_after(config_.model_first_byte_timeout + config_.model_idle_timeout);
  pending->limit.async_wait([this, pending, done](const boost::system::error_code& ec) {
    if (ec || pending->over) return;
    // over is set before cancelling, so if the cancel triggers the done handler, that handler
    // returns without a second call.
    pending->over = true;
    http_->cancel(pending->transfer);
    done(std::nullopt);
  });
}

}  // namespace korvel::providers
