// Endpoints for interface tests, present only with --test-hooks: push frames
// to every live client, put threads of outside channels in place, and wipe all data.
#include "routes/routes.h"

namespace korvel::routes {

void register_test_hooks(http::Router& router, app::Context& ctx) {
  // Moves the gateway's clock: {"epoch_ms": N} sets it, {"reset": true} puts
  // it back to the system time. Answers the time it now reads.
  router.post("/api/_test/clock", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    // "reset" is checked first, so {"reset": true, "epoch_ms": 5} resets the clock and ignores
    // epoch_ms.
    if (body.value.value("reset", false)) {
      ctx.clock.reset();
    } else if (body.value.contains("epoch_ms") && body.value["epoch_ms"].is_number_integer()) {
      // The value counts milliseconds since the clock's epoch, so {"epoch_ms": 1000} sets it one
      // second past that epoch.
      ctx.clock.set(app::Clock::time_point(
          std::chrono::milliseconds(body.value["epoch_ms"].get<std::int64_t>())));
    } else {
      return http::error_response(400, "give epoch_ms or reset");
    }
    // The clock is read after the change, so a reset reports the current system time.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(ctx.clock.now().time_since_epoch());
    return http::ok_response({{"epoch_ms", ms.count()}});
  });
  router.post("/api/_test/emit", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    // Without a "frames" member, the whole body is one frame: {"type": "x"} sends a single frame.
    Json frames = body.value.contains("frames") ? body.value["frames"] : Json::array({body.value});
    if (!frames.is_array()) return http::error_response(400, "frames must be a list");
    // Every frame is checked before any is sent, so one bad frame in a list means none are
    // delivered.
    for (const auto& f : frames) {
      if (!f.is_object() || !f.contains("type") || !f["type"].is_string())
        return http::error_response(400, "every frame needs a string type");
    }
    for (const auto& f : frames) ctx.hub.broadcast(f);
    // "delivered" counts frames, not deliveries; "clients" is the hub's count at the time of
    // answering.
    return http::ok_response({{"delivered", frames.size()}, {"clients", ctx.hub.count()}});
  });
  // Replaces the outside-channel threads: {"threads": [{channel, id, title,
  // preview, updated_at, messages: [{role, content}]}]}.
  router.post("/api/_test/external-threads", [&ctx](Request& req) {
    auto body = http::parse_json_object(req, false);
    if (body.failure) return *body.failure;
    // A missing "threads" is an empty list, which clears every stored thread.
    const Json threads = body.value.value("threads", Json::array());
    if (!threads.is_array()) return http::error_response(400, "threads must be a list");
    // Every entry is checked before the store is cleared, so a bad entry leaves the stored threads
    // as they were.
    for (const auto& t : threads) {
      if (!t.is_object() || string_member(t, "channel").value_or("").empty() ||
          string_member(t, "id").value_or("").empty())
        return http::error_response(400, "every thread needs a channel and an id");
      if (t.contains("messages") && !t["messages"].is_array())
        return http::error_response(400, "messages must be a list");
    }
    // Clearing first makes the call a full replacement rather than a merge.
    ctx.store.clear(kExternalThreads);
    for (const auto& t : threads) {
      Json messages = Json::array();
      // Message entries that are not objects are dropped; a missing role becomes "user" and a
      // missing content becomes empty.
      for (const auto& m : t.value("messages", Json::array())) {
        if (!m.is_object()) continue;
        messages.push_back({{"role", string_member(m, "role").value_or("user")},
                            {"content", string_member(m, "content").value_or("")}});
      }
      // The check above requires both members to be non-empty strings, so both are present here.
      const std::string channel = *string_member(t, "channel");
      const std::string id = *string_member(t, "id");
      // Two entries with the same channel and id share a key, so the later one overwrites the
      // earlier one.
      ctx.store.put(kExternalThreads, external_key(channel, id),
                    {{"channel", channel},
                     {"id", id},
                     {"title", string_member(t, "title").value_or("")},
                     {"preview", string_member(t, "preview").value_or("")},
                     {"updated_at", string_member(t, "updated_at").value_or(store::now_iso())},
                     {"messages", messages}});
    }
    // The count is the number of entries sent, duplicates included, not the number stored.
    return http::ok_response({{"count", threads.size()}});
  });
  router.post("/api/_test/reset", [&ctx](Request&) {
    // Agent work is cancelled before the store is wiped, and defaults are seeded only after the
    // wipe, so the reset leaves only the seeded data.
    ctx.agent.cancel_all();
    ctx.store.clear_all();
    ctx.seed_defaults();
    return http::ok_response();
  });
}

}  // namespace korvel::routes
