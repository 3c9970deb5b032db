// Figures of chat turns through a model, against a fake model server on
// loopback, each next to its goal. Not a test: figures only.
//   korvel_models_bench [pieces] [concurrent turns]
// 1. gateway overhead from the model's first byte to the first reply_delta
//    on the live channel (includes the fake server's send and the client's read);
// 2. time per streamed piece over a long answer;
// 3. /health latency while many turns stream at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/gateway.h"
#include "support/client.h"
#include "support/fake_model.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvel::test::Json;
using namespace std::chrono_literals;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

std::string ndjson(const std::string& piece) {
  return Json{{"message", {{"role", "assistant"}, {"content", piece}}}, {"done", false}}.dump() + "\n";
}
std::string done_line() { return Json{{"message", {{"content", ""}}}, {"done", true}}.dump() + "\n"; }

Json message(const std::string& cid, const std::string& text) {
  return {{"type", "message"}, {"conversation_id", cid}, {"text", text}};
}

bool is_end(const Json& f) { return f["type"] == "turn_status" && f["running"] == false; }

}  // namespace

int main(int argc, char** argv) {
  const int pieces = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int concurrent = argc > 2 ? std::atoi(argv[2]) : 50;
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("korvel-models-bench-" + std::to_string(rd()));
  korvel::app::Config config;
  config.port = 0;
  config.data_dir = root / "data";
  config.workspace_dir = root / "workspace";
  config.token = korvel::test::kToken;
  config.scripted_programs = true;
  std::string error;
  auto gw = korvel::runtime::Gateway::create(config, error);
  if (!gw) {
    std::fprintf(stderr, "gateway did not start: %s\n", error.c_str());
    return 1;
  }
  gw->start_background();
  const auto port = gw->port();

  korvel::test::FakeReply reply;
  reply.first_pause = 200ms;
  for (int i = 0; i < pieces; ++i) reply.pieces.push_back(ndjson("piece " + std::to_string(i) + " "));
  reply.pieces.push_back(done_line());
  korvel::test::FakeModelServer server(reply);
  korvel::test::api_post(port, "/api/env-keys", {{"values", {{"OLLAMA_HOST", server.url()}}}});
  korvel::test::api_post(port, "/api/models/use-ollama", {{"role", "chat"}, {"model", "bench"}});

  // 1 and 2: one long answer, measured five times.
  std::vector<double> first, per_piece;
  for (int run = 0; run < 5; ++run) {
    auto ws = korvel::test::connect_live(port);
    ws->send(message("desktop-bench-" + std::to_string(run), "go"));
    Clock::time_point first_delta{}, last_delta{};
    int deltas = 0;
    while (auto f = ws->next(20s)) {
      if ((*f)["type"] == "reply_delta") {
        last_delta = Clock::now();
        if (deltas++ == 0) first_delta = last_delta;
      }
      if (is_end(*f)) break;
    }
    if (deltas < 2) {
      std::fprintf(stderr, "run %d: only %d deltas\n", run, deltas);
      continue;
    }
    first.push_back(ms(first_delta - server.first_piece_sent()));
    per_piece.push_back(ms(last_delta - first_delta) / (deltas - 1));
  }
  std::sort(first.begin(), first.end());
  std::sort(per_piece.begin(), per_piece.end());
  const double first_median = first.empty() ? -1 : first[first.size() / 2];
  const double piece_median = per_piece.empty() ? -1 : per_piece[per_piece.size() / 2];
  std::printf("first byte -> first reply_delta: median %.3f ms (goal <= 5 ms): %s\n", first_median,
              verdict(first_median >= 0 && first_median <= 5));
  std::printf("per streamed piece (%d pieces): median %.4f ms (goal <= 0.1 ms): %s\n", pieces,
              piece_median, verdict(piece_median >= 0 && piece_median <= 0.1));

  // 3: many turns streaming at once (a piece every 5 ms for about 2 s each).
  korvel::test::FakeReply slow;
  slow.pause = 5ms;
  for (int i = 0; i < 400; ++i) slow.pieces.push_back(ndjson("word "));
  slow.pieces.push_back(done_line());
  server.set_reply(slow);
  std::atomic<int> finished{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < concurrent; ++i) {
    clients.emplace_back([&, i] {
      auto ws = korvel::test::connect_live(port);
      if (!ws) return;
      ws->send(message("desktop-many-" + std::to_string(i), "go"));
      while (auto f = ws->next(30s)) {
        if (is_end(*f)) break;
      }
      ++finished;
    });
  }
  std::vector<double> health;
  while (finished < concurrent) {
    const auto t0 = Clock::now();
    korvel::test::api_get(port, "/health");
    health.push_back(ms(Clock::now() - t0));
    std::this_thread::sleep_for(10ms);
  }
  for (auto& t : clients) t.join();
  const double worst = health.empty() ? -1 : *std::max_element(health.begin(), health.end());
  std::printf("/health during %d streaming turns: %zu calls, worst %.2f ms (goal: none over 20 ms): %s\n",
              concurrent, health.size(), worst, verdict(worst >= 0 && worst <= 20));
  server.stop();
  gw.reset();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
