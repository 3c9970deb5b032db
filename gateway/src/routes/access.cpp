// Remote access: access information, the tailnet share and prevent-sleep.
// Starting and stopping the share and the sleep lock run outside programs,
// so those answers are made on a worker thread; the share's listener is
// opened and closed on the network thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <future>

#include "access/qr_image.h"
#include "access/sleep_guard.h"
#include "access/tunnel.h"
#include "routes/routes.h"

namespace korvel::routes {

namespace {

namespace asio = boost::asio;

// Longest wait for one run of the tailscale program.
constexpr std::chrono::seconds kProgramTimeout{10};
// Longest wait for the network thread to open or close the share's listener.
constexpr std::chrono::seconds kListenerTimeout{5};

std::string percent_encode(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct AccessState {
  explicit AccessState(access::Tunnel::Listener listener)
      : tunnel(std::move(listener), kProgramTimeout) {}
  access::Tunnel tunnel;
  access::SleepGuard sleep;
};

// The whole access record every endpoint of this module answers with.
Json access_record(app::Context& ctx, AccessState& state) {
  const access::TunnelState tunnel = state.tunnel.state();
  const auto sleep = state.sleep.state();
  const std::uint16_t port = ctx.listeners.main_port ? ctx.listeners.main_port() : 0;
  Json out = {
      {"ok", true},
      {"local_url", "http://127.0.0.1:" + std::to_string(port)},
      {"tunnel", tunnel.to_json()},
      {"tailnet_address", tunnel.tailnet_address},
      {"access_url", nullptr},
      {"qr_data_url", nullptr},
      {"prevent_sleep", {{"enabled", sleep.enabled}, {"supported", sleep.supported}}},
  };
  if (tunnel.status == "running" && !tunnel.url.empty()) {
    const std::string link = tunnel.url + "/?token=" + percent_encode(ctx.config.token);
    out["access_url"] = link;
    const std::string qr = access::qr_data_url(link);
    if (!qr.empty()) out["qr_data_url"] = qr;
  }
  return out;
}

// Runs `work` on the network thread and waits for it (from a worker).
template <typename Work>
std::optional<std::string> on_network_thread(asio::io_context& io, Work work) {
  auto done = std::make_shared<std::promise<std::optional<std::string>>>();
  auto result = done->get_future();
  asio::post(io, [done, work = std::move(work)]() mutable {
    try {
      done->set_value(work());
    } catch (const std::exception& e) {
      done->set_value(std::string(e.what()));
    }
  });
  if (result.wait_for(kListenerTimeout) != std::future_status::ready)
    return std::string("the gateway did not answer in time");
  return result.get();
}

}  // namespace

void register_access(http::Router& router, app::Context& ctx) {
  access::Tunnel::Listener listener;
  listener.open = [&ctx](std::uint16_t& port) {
    auto opened = std::make_shared<std::uint16_t>(0);
    auto error = on_network_thread(ctx.io, [&ctx, opened]() -> std::optional<std::string> {
      if (!ctx.listeners.open_tunnel) return std::string("no listener for the share");
      return ctx.listeners.open_tunnel(*opened);
    });
    port = *opened;
    return error;
  };
  listener.close = [&ctx] {
    on_network_thread(ctx.io, [&ctx]() -> std::optional<std::string> {
      if (ctx.listeners.close_tunnel) ctx.listeners.close_tunnel();
      return std::nullopt;
    });
  };
  auto state = std::make_shared<AccessState>(std::move(listener));

  router.get("/api/access-info", [&ctx, state](Request&) {
    return http::json_response(200, access_record(ctx, *state));
  });

  // The answer is the whole access record also when the share failed, so the
  // screen can show why; `ok` and `error` say so.
  auto tunnel_answer = [&ctx, state](const access::TunnelState& t) {
    Json out = access_record(ctx, *state);
    if (t.status == "error") {
      out["ok"] = false;
      out["error"] = t.error;
    }
    return http::json_response(200, out);
  };
  router.add(
      "POST", "/api/tunnel/start",
      [state, tunnel_answer](Request&) { return tunnel_answer(state->tunnel.start()); }, true);
  router.add(
      "POST", "/api/tunnel/stop",
      [state, tunnel_answer](Request&) { return tunnel_answer(state->tunnel.stop()); }, true);

  router.add(
      "POST", "/api/power/prevent-sleep",
      [&ctx, state](Request& req) {
        auto body = http::parse_json_object(req, false);
        if (body.failure) return *body.failure;
        auto it = body.value.find("enabled");
        if (it == body.value.end() || !it->is_boolean())
          return http::error_response(400, "enabled must be true or false");
        auto error = state->sleep.set(it->get<bool>());
        Json out = access_record(ctx, *state);
        if (error) {
          out["ok"] = false;
          out["error"] = *error;
        }
        return http::json_response(200, out);
      },
      true);
}

}  // namespace korvel::routes
