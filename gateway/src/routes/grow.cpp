// Grow: starting an introduction (or theme) conversation whose first message
// is the agent's question.
#include "live/script.h"
#include "routes/routes.h"
#include "util/text.h"

namespace korvel::routes {

namespace {
bool valid_theme(const std::string& t) {
  if (t.empty() || t.size() > 64) return false;
  for (char c : t) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  }
  return true;
}
}  // namespace

void register_grow(http::Router& router, app::Context& ctx) {
  router.post("/api/grow/start", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    const std::string theme = string_member(body.value, "theme").value_or("");
    if (!valid_theme(theme)) return http::error_response(400, "unknown theme");
    const std::string id = util::make_id("grow-");
    const std::string title = live::grow_title(theme);
    const std::string message = live::grow_opening(theme);
    bool created = false;
    ctx.threads.ensure(id, title, created);
    ctx.threads.add_message(id, "assistant", message);
    if (auto t = ctx.threads.find(id)) ctx.hub.broadcast({{"type", "thread_meta"}, {"thread", *t}});
    return http::ok_response({{"conversation_id", id}, {"title", title}, {"message", message}});
  });
}

}  // namespace korvel::routes
