/*
 * Runs the tailscale program to publish the gateway in the tailnet and to take it down again,
 * keeping the outcome in a TunnelState. start() checks that tailscale exists and reads its status.
 * It then opens the loopback listener and asks `tailscale serve` to forward HTTPS port 443 to it.
 * stop() resets the serve configuration and closes the listener. op_mutex_ makes start and stop
 * run one at a time, while mutex_ guards only state_, so state() can be read during a slow
 * command. Each failure in start goes through fail(), which replaces the whole state with an error
 * code, the program's text and any set-up page.
 */
#include "access/tunnel.h"

#include "access/child_process.h"
#include "access/tailscale.h"

namespace korvel::access {

namespace {
constexpr const char* kProgram = "tailscale";

// Prefers standard error, then standard output, then the start failure text, capped at 2000 bytes.
std::string said(const RunResult& r) {
  std::string text = r.err.empty() ? r.out : r.err;
  if (text.empty()) text = r.error;
  if (text.size() > 2000) text.resize(2000);
  return text;
}
}  // namespace

nlohmann::json TunnelState::to_json() const {
  nlohmann::json j = {{"status", status}, {"url", url}, {"error", error}};
  // setupUrl is present only when a set-up page is known; message, port and tailnet address are
  // not sent.
  if (!setup_url.empty()) j["setupUrl"] = setup_url;
  return j;
}

Tunnel::~Tunnel() {
  // Only a share this object reports as running is reset. Exceptions are swallowed so none escapes
  // the destructor.
  if (state_.status != "running") return;
  try {
    run_program({kProgram, "serve", "reset"}, std::chrono::seconds(3));
  } catch (...) {
    // Nothing more can be done while the gateway goes.
  }
}

TunnelState Tunnel::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

TunnelState Tunnel::fail(const char* code, std::string message, std::string setup_url) {
  std::lock_guard lock(mutex_);
  // The state is rebuilt from defaults, so an error never carries an earlier url or port.
  state_ = TunnelState{};
  state_.status = "error";
  state_.error = code;
  state_.message = std::move(message);
  state_.setup_url = std::move(setup_url);
  return state_;
}

TunnelState Tunnel::start() {
  std::lock_guard op(op_mutex_);
  // state() locks mutex_ itself. The held op_mutex_ keeps a start or stop from changing the status
  // between the check and the return.
  if (state().status == "running") return state();
  if (!find_program(kProgram)) return fail(kNotInstalled, "tailscale was not found on PATH");

  RunResult status = run_program({kProgram, "status", "--json"}, timeout_);
  if (!status.started) return fail(kNotInstalled, status.error);
  TailnetStatus tailnet = parse_status(status.out);
  if (!tailnet.parsed) {
    // No JSON: typically the daemon does not run ("failed to connect to
    // local tailscaled").
    return fail(status.timed_out ? kFailed : kNotConnected, said(status));
  }
  if (const char* code = state_error(tailnet.backend_state)) {
    return fail(code, "tailscale is " + tailnet.backend_state, tailnet.auth_url);
  }
  const std::string url = share_url(tailnet);
  if (url.empty()) return fail(kFailed, "tailscale reported no name for this machine");

  std::uint16_t port = 0;
  // The listener writes its chosen port into port. An error text aborts before serve is run.
  if (auto error = listener_.open(port)) return fail(kFailed, *error);
  RunResult serve = run_program({kProgram, "serve", "--bg", "--yes", "--https=443",
                                 "http://127.0.0.1:" + std::to_string(port)},
                                timeout_);
  // Any start failure, time-out or nonzero exit closes the listener again, so a refused share
  // leaves nothing open.
  if (!serve.started || serve.timed_out || serve.exit_code != 0) {
    listener_.close();
    // Serve must first be allowed for the tailnet; the refusal names the
    // page where the user does so.
    const std::string setup = first_https_url(serve.err + "\n" + serve.out);
    // A link found in the refusal turns the error into a set-up request that carries that page.
    return fail(setup.empty() ? kFailed : kSetupRequired, said(serve), setup);
  }
  std::lock_guard lock(mutex_);
  state_ = TunnelState{};
  state_.status = "running";
  state_.url = url;
  state_.port = port;
  // Keeps the first reported address, which the header describes as IPv4 first.
  if (!tailnet.addresses.empty()) state_.tailnet_address = tailnet.addresses.front();
  return state_;
}

TunnelState Tunnel::stop() {
  std::lock_guard op(op_mutex_);
  const bool was_running = state().status == "running";
  // When tailscale is no longer on PATH the reset is skipped and the state is still cleared.
  if (was_running && find_program(kProgram)) {
    RunResult reset = run_program({kProgram, "serve", "reset"}, timeout_);
    // Only message changes and status stays running, so a later stop() tries the reset again.
    if (!reset.started || reset.timed_out || reset.exit_code != 0) {
      // The share may still forward: keep reporting it as running.
      std::lock_guard lock(mutex_);
      state_.message = said(reset);
      return state_;
    }
  }
  // The listener closes only after a successful reset, or when tailscale is gone, so a live share
  // is not left forwarding to a closed port.
  if (was_running) listener_.close();
  std::lock_guard lock(mutex_);
  state_ = TunnelState{};
  return state_;
}

}  // namespace korvel::access
