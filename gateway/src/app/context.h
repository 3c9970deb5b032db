// Everything a route module needs, handed to it when it registers its handlers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/clock.h"
#include "app/config.h"
#include "live/agent.h"
#include "live/hub.h"
#include "providers/engine.h"
#include "runner/jobs.h"
#include "skills/runners.h"
#include "store/store.h"
#include "threads/thread_repo.h"

namespace boost::asio {
class io_context;
}

namespace korvel::app {

// The gateway's listeners, filled in once they exist (the App is made before
// them). Call these on the network thread only.
struct Listeners {
  // The port the gateway serves on.
  std::function<std::uint16_t()> main_port;
  // Opens a second listener on 127.0.0.1 for the tailnet share, on which
  // every request needs the access token; its port, or the error text.
  std::function<std::optional<std::string>(std::uint16_t& port)> open_tunnel;
  std::function<void()> close_tunnel;
};

struct Context {
  const Config& config;
  // The network thread's executor: timers and child-process I/O run here.
  boost::asio::io_context& io;
  Clock& clock;
  store::Store& store;
  live::Hub& hub;
  threads::ThreadRepo& threads;
  live::Agent& agent;
  skills::Runners& skill_runners;
  // Coding-agent runs on pseudo-terminals, for the agent tasks.
  runner::Jobs& jobs;
  // Closes every connection, stops listening for a moment and listens again.
  std::function<void()>& restart_service;
  // Puts the stored defaults (settings, model registry) in place on an empty store.
  std::function<void()>& seed_defaults;
  Listeners& listeners;
  // Set by a restore for as long as it replaces the data; requests that
  // write are then refused (409) instead of landing in data that is going.
  std::atomic<bool>& restoring;
  // The user's models: which holds a role, chats and questions through them.
  providers::Engine& engine;
};

}  // namespace korvel::app
