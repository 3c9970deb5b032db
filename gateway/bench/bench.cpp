// Prints start-up time to "listening", idle memory and chat-turn latency of
// the real binary. Not a test: figures only.
//   korvel_gateway_bench <path to korvel-devgateway> [turns]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/client.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvel::test::Json;

namespace {

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: korvel_gateway_bench <korvel-devgateway> [turns]\n";
    return 2;
  }
  const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  const fs::path data = fs::temp_directory_path() / ("korvel-bench-" + std::to_string(getpid()));
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(argv[1], argv[1], "--port", "0", "--data-dir", data.c_str(), "--token",
          korvel::test::kToken, "--agent-delay-ms", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char buf[512];
  std::uint16_t port = 0;
  double startup = 0;
  while (port == 0 && fgets(buf, sizeof buf, out)) {
    std::cmatch m;
    if (std::regex_search(buf, m, std::regex("^listening on [^:]+:(\\d+)"))) {
      startup = ms_since(t0);
      port = static_cast<std::uint16_t>(std::stoi(m[1]));
    }
  }
  if (port == 0) {
    std::cerr << "the gateway did not start\n";
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long idle = rss_kib(pid);

  auto ws = korvel::test::connect_live(port);
  std::vector<double> latencies;
  for (int i = 0; i < turns; ++i) {
    const std::string cid = "bench-" + std::to_string(i % 5);
    const auto start = Clock::now();
    ws->send(
        {{"type", "message"}, {"conversation_id", cid}, {"text", "How is the weather today?"}});
    auto frames = ws->until([&](const Json& f) { return f["type"] == "reply"; });
    if (frames.empty()) {
      std::cerr << "turn " << i << " got no reply\n";
      break;
    }
    latencies.push_back(ms_since(start));
    ws->until([&](const Json& f) { return f["type"] == "turn_status" && f["running"] == false; });
  }
  const long after = rss_kib(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fclose(out);
  std::error_code ec;
  fs::remove_all(data, ec);

  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    return latencies.empty() ? 0.0
                             : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))];
  };
  std::printf("start-up to \"listening\": %.1f ms\n", startup);
  std::printf("RSS idle: %ld KiB; after %zu turns: %ld KiB\n", idle, latencies.size(), after);
  std::printf("chat turn (send to reply, delay 0): median %.2f ms, p90 %.2f ms, max %.2f ms\n",
              pct(0.5), pct(0.9), pct(1.0));
  return 0;
}
