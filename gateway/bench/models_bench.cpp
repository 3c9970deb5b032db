// Figures of chat turns through a model, against a fake model server on
// loopback, with the real binary, each next to its goal. Not a test.
//   korvel_models_bench <korvel-devgateway> [pieces] [concurrent turns] [rounds]
//                       [pieces per streaming turn]
// 1. gateway overhead from the model's first byte to the first reply_delta
//    on the live channel (includes the fake server's send and the client's read);
// 2. time per streamed piece over a long answer;
// 3. /health latency while many turns stream at once, in rounds: each round
//    connects the clients and starts every turn at once (the burst), then
//    streams about two seconds; with the network thread's time on a CPU
//    (the gateway's own work) and waiting for one (the machine's load).
// The gateway runs in a session of its own, as the desktop starts it, and so
// does the /health caller; the clients and the fake server run at a lower
// priority: they share the machine's cores with the gateway, stand for load
// from elsewhere, and what is measured is the gateway's own answer time. The
// gateway's pid is printed first (for a profiler).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/client.h"
#include "support/fake_model.h"
#include "support/process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvel::test::Json;
using namespace std::chrono_literals;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

void lower_priority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); }

std::string ndjson(const std::string& piece) {
  return Json{{"message", {{"role", "assistant"}, {"content", piece}}}, {"done", false}}.dump() + "\n";
}
std::string done_line() { return Json{{"message", {{"content", ""}}}, {"done", true}}.dump() + "\n"; }

Json message(const std::string& cid, const std::string& text) {
  return {{"type", "message"}, {"conversation_id", cid}, {"text", text}};
}

// The end of one conversation's turn (every client hears of every turn's end).
bool is_end(const Json& f, const std::string& cid) {
  return f["type"] == "turn_status" && f["running"] == false && f["conversation_id"] == cid;
}

struct HealthCall {
  double at_ms;       // since the round began
  double latency_ms;
};

// The /health caller: this program again, in a session of its own like the
// desktop shell's supervisor, so that it is not starved by the clients'
// threads. It calls every 10 ms and prints "<start, steady clock ns>
// <latency ms>" per call until it is ended.
int health_probe(std::uint16_t port) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (;;) {
    const auto h0 = Clock::now();
    korvel::test::http_call(port, {"GET", "/health", {}, ""});
    const auto h1 = Clock::now();
    std::printf("%lld %.3f\n", static_cast<long long>(h0.time_since_epoch().count()),
                ms(h1 - h0));
    std::this_thread::sleep_for(10ms);
  }
}

// The gateway's network thread (its main thread): time on a CPU and time
// waiting for one, in ms, from the scheduler's statistics. Waiting is the
// machine's load; time on a CPU is the gateway's own work.
struct ThreadTimes {
  double on_cpu = 0, waiting = 0;
  ThreadTimes operator-(const ThreadTimes& o) const { return {on_cpu - o.on_cpu, waiting - o.waiting}; }
};
ThreadTimes network_thread(pid_t gateway) {
  std::ifstream in("/proc/" + std::to_string(gateway) + "/task/" + std::to_string(gateway) +
                   "/schedstat");
  double run_ns = 0, wait_ns = 0;
  in >> run_ns >> wait_ns;
  return {run_ns / 1e6, wait_ns / 1e6};
}

struct Round {
  std::vector<HealthCall> calls;
  double started_ms = 0;  // every client connected and its turn sent
  double gateway_cpu_ms = 0;
  ThreadTimes start_times, times;  // the network thread's, until every turn is sent and in all
  int answered = 0;
  std::vector<std::string> errors;
};

// One round of `concurrent` streaming turns while /health is called every 10 ms.
Round streaming_round(std::uint16_t port, pid_t gateway, int concurrent, int round) {
  Round out;
  korvel::test::Child probe;
  korvel::test::SpawnOptions options;
  options.args = {fs::read_symlink("/proc/self/exe").string(), "--health-probe",
                  std::to_string(port)};
  options.new_session = true;
  if (!probe.spawn(options) || !probe.read_line(5s)) {
    std::fprintf(stderr, "the /health caller did not start\n");
    return out;
  }
  std::atomic<int> answered{0}, sent{0};
  std::mutex errors_mutex;
  const double cpu0 = korvel::test::cpu_ms(gateway);
  const ThreadTimes times0 = network_thread(gateway);
  const auto t0 = Clock::now();
  auto mark_sent = [&] {
    if (++sent == concurrent) {
      out.started_ms = ms(Clock::now() - t0);
      out.start_times = network_thread(gateway) - times0;
    }
  };
  std::vector<std::thread> clients;
  for (int i = 0; i < concurrent; ++i) {
    clients.emplace_back([&, i] {
      lower_priority();
      auto ws = korvel::test::connect_live(port);
      if (!ws) return mark_sent();
      const std::string cid = "many-" + std::to_string(round) + "-" + std::to_string(i);
      ws->send(message(cid, "go"));
      mark_sent();
      while (auto f = ws->next(30s)) {
        if ((*f)["type"] == "reply" && (*f)["conversation_id"] == cid) ++answered;
        if ((*f)["type"] == "error" && (*f)["conversation_id"] == cid) {
          std::lock_guard<std::mutex> lock(errors_mutex);
          out.errors.push_back((*f).value("error", ""));
        }
        if (is_end(*f, cid)) break;
      }
    });
  }
  for (auto& t : clients) t.join();
  out.gateway_cpu_ms = korvel::test::cpu_ms(gateway) - cpu0;
  out.times = network_thread(gateway) - times0;
  out.answered = answered;
  probe.kill_now(SIGTERM);
  probe.wait_exit();
  std::istringstream lines(probe.output());
  long long start = 0;
  double latency = 0;
  while (lines >> start >> latency) {
    const Clock::time_point at{Clock::duration(start)};
    if (at >= t0) out.calls.push_back({ms(at - t0), latency});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--health-probe")
    return health_probe(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: korvel_models_bench <korvel-devgateway> [pieces] [concurrent turns]"
                 " [rounds] [pieces per streaming turn]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also through a pipe
  const std::string binary = argv[1];
  const int pieces = argc > 2 ? std::max(2, std::atoi(argv[2])) : 2000;
  const int concurrent = argc > 3 ? std::max(1, std::atoi(argv[3])) : 50;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  // Few pieces leave mostly the burst of connections and turn starts to measure.
  const int streamed = argc > 5 ? std::max(1, std::atoi(argv[5])) : 400;
  const fs::path root = fs::temp_directory_path() / ("korvel-models-bench-" + std::to_string(getpid()));

  korvel::test::Child gw;
  korvel::test::SpawnOptions options;
  options.args = {binary, "--port", "0", "--data-dir", (root / "data").string(), "--token",
                  korvel::test::kToken, "--scripted-programs"};
  options.new_session = true;  // a service of its own, as the desktop starts it
  if (!gw.spawn(options)) {
    std::fprintf(stderr, "cannot start %s\n", binary.c_str());
    return 1;
  }
  const auto port = gw.wait_listening();
  if (port == 0) {
    std::fprintf(stderr, "the gateway did not start:\n%s\n", gw.output().c_str());
    return 1;
  }
  std::printf("gateway pid %d\n", static_cast<int>(gw.pid()));

  korvel::test::FakeReply reply;
  reply.first_pause = 200ms;
  for (int i = 0; i < pieces; ++i) reply.pieces.push_back(ndjson("piece " + std::to_string(i) + " "));
  reply.pieces.push_back(done_line());
  // The fake server's threads take their priority from the thread that makes it.
  std::unique_ptr<korvel::test::FakeModelServer> server;
  std::thread([&] {
    lower_priority();
    server = std::make_unique<korvel::test::FakeModelServer>(reply);
  }).join();
  korvel::test::api_post(port, "/api/env-keys", {{"values", {{"OLLAMA_HOST", server->url()}}}});
  korvel::test::api_post(port, "/api/models/use-ollama", {{"role", "chat"}, {"model", "bench"}});

  // 1 and 2: one long answer, measured five times.
  std::vector<double> first, per_piece;
  for (int run = 0; run < 5; ++run) {
    auto ws = korvel::test::connect_live(port);
    const std::string cid = "desktop-bench-" + std::to_string(run);
    ws->send(message(cid, "go"));
    Clock::time_point first_delta{}, last_delta{};
    int deltas = 0;
    while (auto f = ws->next(20s)) {
      if ((*f)["type"] == "reply_delta") {
        last_delta = Clock::now();
        if (deltas++ == 0) first_delta = last_delta;
      }
      if (is_end(*f, cid)) break;
    }
    if (deltas < 2) {
      std::fprintf(stderr, "run %d: only %d deltas\n", run, deltas);
      continue;
    }
    first.push_back(ms(first_delta - server->first_piece_sent()));
    per_piece.push_back(ms(last_delta - first_delta) / (deltas - 1));
  }
  const double first_median = percentile(first, 0.5);
  const double piece_median = percentile(per_piece, 0.5);
  std::printf("first byte -> first reply_delta: median %.3f ms (goal <= 5 ms): %s\n", first_median,
              verdict(first_median >= 0 && first_median <= 5));
  std::printf("per streamed piece (%d pieces): median %.4f ms (goal <= 0.1 ms): %s\n", pieces,
              piece_median, verdict(piece_median >= 0 && piece_median <= 0.1));

  // 3: many turns streaming at once (a piece every 5 ms, for about 2 s each by default).
  korvel::test::FakeReply slow;
  slow.pause = 5ms;
  for (int i = 0; i < streamed; ++i) slow.pieces.push_back(ndjson("word "));
  slow.pieces.push_back(done_line());
  server->set_reply(slow);
  std::vector<double> all, burst, steady, worsts;
  for (int round = 0; round < rounds; ++round) {
    const Round r = streaming_round(port, gw.pid(), concurrent, round);
    double worst = -1, worst_at = 0;
    std::vector<double> latencies;
    for (const auto& c : r.calls) {
      latencies.push_back(c.latency_ms);
      (c.at_ms <= r.started_ms ? burst : steady).push_back(c.latency_ms);
      if (c.latency_ms > worst) worst = c.latency_ms, worst_at = c.at_ms;
    }
    all.insert(all.end(), latencies.begin(), latencies.end());
    worsts.push_back(worst);
    std::printf(
        "  round %d: %d of %d turns answered; all connected and sent after %.0f ms; %zu /health"
        " calls, median %.2f ms, worst %.2f ms (at %.0f ms); gateway CPU %.0f ms; network thread"
        " until every turn was sent: %.0f ms on a CPU, %.0f ms waiting for one; in all: %.0f ms on a"
        " CPU, %.0f ms waiting\n",
        round + 1, r.answered, concurrent, r.started_ms, latencies.size(),
        percentile(latencies, 0.5), worst, worst_at, r.gateway_cpu_ms, r.start_times.on_cpu,
        r.start_times.waiting, r.times.on_cpu, r.times.waiting);
    if (!r.errors.empty())
      std::printf("    %zu turns failed, the first with: %s\n", r.errors.size(), r.errors[0].c_str());
  }
  const double worst = all.empty() ? -1 : *std::max_element(all.begin(), all.end());
  std::printf(
      "/health while clients connect and start their turns: median %.2f ms, worst %.2f ms;"
      " while they stream: median %.2f ms, worst %.2f ms\n",
      percentile(burst, 0.5), percentile(burst, 1.0), percentile(steady, 0.5),
      percentile(steady, 1.0));
  std::printf(
      "/health during %d streaming turns (%d rounds, %zu calls): median %.2f ms, p99 %.2f ms,"
      " worst %.2f ms, median of the rounds' worst %.2f ms (goal: none over 20 ms): %s\n",
      concurrent, rounds, all.size(), percentile(all, 0.5), percentile(all, 0.99), worst,
      percentile(worsts, 0.5), verdict(worst >= 0 && worst <= 20));
  server->stop();
  gw.kill_now(SIGTERM);
  gw.wait_exit();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
