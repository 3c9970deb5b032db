// Figures of the real binary, each next to its goal. Not a test: figures only.
//   korvel_gateway_bench <path to korvel-devgateway> [turns] [largest message count]
// 1. start-up to "listening", idle memory and chat-turn latency;
// 2. chat-turn cost in conversations of 0 to 100,000 messages and store-write
//    cost in collections of as many records, then search time over them all;
// 3. /health latency while twenty clients search;
// 4. peak memory with twenty live-channel clients that never read, and with
//    twenty downloads of a 60 MB file;
// 5. /health latency with 20,000 stored schedules while the scheduler checks.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "store/store.h"
#include "support/client.h"
#include "support/process.h"

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using korvel::test::Json;

namespace {

// Kept as a double, so sub-millisecond times keep their fraction.
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The vector is taken by value, so sorting leaves the caller's copy alone. The index is p*(n-1)
// rounded down, with no interpolation: with 50 samples, p=0.99 gives 48.51, which becomes index 48
// (the second largest), and p=1.0 gives the maximum. An empty vector gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// The spawned gateway, the port it reported once listening (0 if it never did), and the time from
// before the spawn to that point.
struct Gateway {
  korvel::test::Child child;
  std::uint16_t port = 0;
  double startup_ms = 0;
};

// Port 0 lets the gateway choose a free port, which wait_listening returns. The agent delay of 0
// is the "delay 0" in the chat-turn figure printed by main.
bool start(Gateway& gw, const std::string& binary, const fs::path& data) {
  const auto t0 = Clock::now();
  korvel::test::SpawnOptions options;
  options.args = {binary,
                  "--port",
                  "0",
                  "--data-dir",
                  data.string(),
                  "--token",
                  korvel::test::kToken,
                  "--agent-delay-ms",
                  "0",
                  "--test-hooks"};
  if (!gw.child.spawn(options)) return false;
  gw.port = gw.child.wait_listening();
  // Measured from before spawn, so the start-up figure includes starting the process as well as
  // waiting for it to listen.
  gw.startup_ms = ms_since(t0);
  if (gw.port == 0) std::cerr << "the gateway did not start:\n" << gw.child.output() << "\n";
  return gw.port != 0;
}

// Median time of a chat turn (send to reply) in one conversation.
double turn_ms(korvel::test::WsClient& ws, const std::string& cid, int turns) {
  std::vector<double> latencies;
  for (int i = 0; i < turns; ++i) {
    const auto t0 = Clock::now();
    ws.send({{"type", "message"}, {"conversation_id", cid}, {"text", "How is the weather today?"}});
    // If no reply frame comes (until returns an empty result), the loop stops, and the median
    // covers only the turns that completed.
    if (ws.until([](const Json& f) { return f["type"] == "reply"; }).empty()) break;
    latencies.push_back(ms_since(t0));
    // Waits until the turn is no longer running, so the next message does not arrive while this
    // turn is still in progress. This wait lies outside the timed span.
    ws.until([](const Json& f) { return f["type"] == "turn_status" && f["running"] == false; });
  }
  // With turns = 1 this is that one latency; with no completed turn it is 0.
  return percentile(latencies, 0.5);
}

// Each GET is timed on its own. The query is appended without encoding, so only plain words are
// passed here. hits is overwritten on every run, so it ends with the last run's count; a missing
// "hits" key counts as 0, and a null pointer skips the count.
double search_ms(std::uint16_t port, const std::string& query, int runs, std::size_t* hits) {
  std::vector<double> latencies;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    auto res = korvel::test::api_get(port, "/api/search?q=" + query);
    latencies.push_back(ms_since(t0));
    if (hits) *hits = res.json().value("hits", Json::array()).size();
  }
  return percentile(latencies, 0.5);
}

// Twelve words, used both to build the fill text and as search queries; the index expressions
// elsewhere take the index mod 12 to match this size.
const char* const kWords[] = {"quarterly", "report", "garden", "invoice", "travel",  "meeting",
                              "budget",    "recipe", "review", "design",  "weather", "family"};

// Grows conversation `cid` to `total` messages and collection `records` to
// `total` records, written straight into the database the way the gateway
// keeps them (the gateway keeps running; SQLite serialises the writers).
bool fill(const fs::path& db_file, const std::string& cid, int from, int total,
          const std::string& records) {
  sqlite3* db = nullptr;
  if (sqlite3_open(db_file.c_str(), &db) != SQLITE_OK) return false;
  // The 10 s busy timeout makes this connection wait for the running gateway's write lock instead
  // of failing at once.
  sqlite3_busy_timeout(db, 10000);
  // IMMEDIATE takes the write lock at the start, so every row of the fill, and the count update,
  // land in a single commit.
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  // The statement is prepared once and reused for both inserts of each index; created_at and
  // updated_at share the ?4 binding.
  ok = ok &&
       sqlite3_prepare_v2(db,
                          "INSERT INTO records (collection, id, json, created_at, updated_at, pos)"
                          " VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
                          -1, &st, nullptr) == SQLITE_OK;
  const std::string messages = "messages/" + cid;
  const std::string now = "2026-01-01T00:00:00.000Z";
  // The loop stops at the first failed step, because ok is part of its condition.
  for (int i = from; ok && i < total; ++i) {
    const std::string id = "m-fill-" + std::to_string(i);
    std::string text = "Message " + std::to_string(i) + " about the";
    // Six words are chosen by (i*7 + w*5) % 12. For i = 1 this gives indices 7, 0, 5, 10, 3 and 8:
    // recipe, quarterly, meeting, weather, invoice, review.
    for (int w = 0; w < 6; ++w) text += std::string(" ") + kWords[(i * 7 + w * 5) % 12];
    // Marks one message in every thousand (i = 7, 1007, 2007, …) with the rare word, so the
    // default sizes 1000, 10000 and 100000 add 1, 10 and 100 of them.
    if (i % 1000 == 7) text += " with the needle zebracorn inside";
    // Roles alternate: odd i is assistant, even i is user.
    const Json msg{
        {"role", i % 2 ? "assistant" : "user"}, {"content", text}, {"created_at", now}, {"id", id}};
    const std::string json = msg.dump();
    // Each index writes two rows, one message into messages/<cid> and one record into the
    // `records` collection, so both grow to `total`.
    for (const auto& [collection, record_id, record_json] :
         {std::tuple{messages, id, json},
          std::tuple{records, "open-fill-" + std::to_string(i),
                     Json{{"kind", "url"}, {"target", "https://example.com/"}}.dump()}}) {
      sqlite3_bind_text(st, 1, collection.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, record_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, record_json.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, now.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 5, 1'000'000 + i);
      // The statement is reset after each step so it can take the next set of bindings; a failure
      // clears ok and ends both loops.
      ok = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_reset(st);
    }
  }
  sqlite3_finalize(st);
  // The thread record's count follows what was added.
  const std::string update =
      "UPDATE records SET json = json_set(json, '$.message_count',"
      " (SELECT COUNT(*) FROM records WHERE collection = '" +
      messages + "')) WHERE collection = 'threads' AND id = '" + cid + "'";
  // Runs inside the same transaction before COMMIT, so the new count and the new rows become
  // visible together. The COUNT also includes the messages the gateway wrote for the turn that
  // created the conversation.
  ok = ok && sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  // The error message is read before close frees the handle. SQLite rolls back a transaction that
  // is still open when its connection closes.
  if (!ok) std::cerr << "fill failed: " << sqlite3_errmsg(db) << "\n";
  sqlite3_close(db);
  return ok;
}

// `count` schedules written straight into the database, spread over the
// minutes of the day.
bool fill_schedules(const fs::path& db_file, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open(db_file.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db, 10000);
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(db,
                          "INSERT INTO records (collection, id, json, created_at, updated_at, pos)"
                          " VALUES ('schedules', ?1, ?2, ?3, ?3, ?4)",
                          -1, &st, nullptr) == SQLITE_OK;
  const std::string now = "2026-01-01T00:00:00.000Z";
  for (int i = 0; ok && i < count; ++i) {
    const std::string id = "bench-" + std::to_string(i);
    // The minute is i % 60 and the hour is i / 60 % 24; for example, i = 125 gives "5 2 * * *".
    // There are only 1440 distinct times, so 20,000 schedules share each minute about 14 at a
    // time.
    const std::string json = Json{
        {"skill", "diary-write"},
        {"cron", std::to_string(i % 60) + " " + std::to_string(i / 60 % 24) + " * * *"},
        {"enabled", true}}.dump();
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, json.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, now.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, 1'000'000 + i);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::cerr << "fill failed: " << sqlite3_errmsg(db) << "\n";
  sqlite3_close(db);
  return ok;
}

// /health latencies, one call every 20 ms for `seconds`.
std::vector<double> time_health(std::uint16_t port, double seconds) {
  // The 20 ms sleep falls outside each timed call, so calls are at least 20 ms plus their latency
  // apart. For example, 3 s yields at most 150 samples. The deadline is checked only before each
  // call.
  std::vector<double> latencies;
  const auto t0 = Clock::now();
  while (ms_since(t0) < seconds * 1000) {
    const auto h0 = Clock::now();
    korvel::test::http_call(port, {"GET", "/health", {}, ""});
    latencies.push_back(ms_since(h0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return latencies;
}

// Twenty searches at once, for `seconds`, while /health is timed (and, for
// comparison, /health alone first: on a loaded machine the difference is
// what the searches cost it).
void health_under_search(std::uint16_t port, double seconds) {
  // The baseline is taken first, with nothing else calling the gateway.
  const auto alone = time_health(port, seconds);
  std::printf("/health alone: median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(alone, 0.5),
              percentile(alone, 0.99), percentile(alone, 1.0));
  std::atomic<bool> stop{false};
  std::atomic<int> searches{0};
  std::vector<std::thread> searchers;
  // Thread i searches word i % 12, so threads 12 to 19 repeat words 0 to 7.
  for (int i = 0; i < 20; ++i) {
    searchers.emplace_back([&, i] {
      // The clients share the cores with the gateway; at a lower priority
      // they stand for load from elsewhere, and what is measured is the
      // gateway's own answer time.
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
      // The searches counter is atomic because all twenty threads increment it; it counts only
      // completed requests.
      while (!stop) {
        korvel::test::api_get(port, std::string("/api/search?q=") + kWords[i % 12]);
        ++searches;
      }
    });
  }
  // The 200 ms pause lets the searchers get going before the timing starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto latencies = time_health(port, seconds);
  stop = true;
  // join waits for each thread's search in flight, which happens after the timing has already
  // ended.
  for (auto& t : searchers) t.join();
  // The verdict is judged on p99, against a goal of 10 ms.
  const double p99 = percentile(latencies, 0.99);
  std::printf(
      "/health while 20 clients search (%d searches in %.0f s): median %.2f ms, p99 %.2f ms,"
      " max %.2f ms (goal < 10 ms: %s)\n",
      searches.load(), seconds, percentile(latencies, 0.5), p99, percentile(latencies, 1.0),
      verdict(p99 < 10));
}

// Twenty live-channel clients that never read while frames are pushed to
// every client (1 MiB each, 80 of them).
long slow_readers_peak(Gateway& gw) {
  asio::io_context io;
  std::vector<std::unique_ptr<beast::websocket::stream<tcp::socket>>> clients;
  for (int i = 0; i < 20; ++i) {
    auto ws = std::make_unique<beast::websocket::stream<tcp::socket>>(io);
    ws->next_layer().open(tcp::v4());
    // The small receive buffer is set before connecting, so the client's kernel takes in little of
    // the pushed data and the rest stays on the gateway's side.
    ws->next_layer().set_option(asio::socket_base::receive_buffer_size(4096));
    ws->next_layer().connect({asio::ip::make_address("127.0.0.1"), gw.port});
    ws->handshake("127.0.0.1:" + std::to_string(gw.port),
                  std::string("/ws?token=") + korvel::test::kToken);
    clients.push_back(std::move(ws));
  }
  // The peak is reset after the connections are made, so it reflects only the pushes.
  korvel::test::reset_peak_rss(gw.child.pid());
  // 80 frames of 1 MiB each come to 80 MiB per client and 1600 MiB across all twenty, far above
  // the 150 MB goal if all of it were held.
  const Json frame{{"type", "bench"}, {"data", std::string(1u << 20, 'x')}};
  for (int i = 0; i < 80; ++i) korvel::test::api_post(gw.port, "/api/_test/emit", frame);
  // The pause gives the gateway time to work through the queued sends before the peak is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long peak = korvel::test::peak_rss_kib(gw.child.pid());
  // A missing "clients" field shows as -1.
  const int left = korvel::test::api_get(gw.port, "/health").json().value("clients", -1);
  std::printf("  (%d of 20 slow clients still connected)\n", left);
  return peak;
}

// Twenty clients ask for a 60 MB file at once and read it only after a pause.
long downloads_peak(Gateway& gw, const fs::path& file) {
  {
    // 60 blocks of 2^20 bytes make 62,914,560 bytes, so the printed total for twenty complete
    // downloads is about 1258 MB.
    std::ofstream out(file, std::ios::binary);
    std::string block(1u << 20, 'd');
    for (int i = 0; i < 60; ++i) out << block;
  }
  korvel::test::reset_peak_rss(gw.child.pid());
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  // The token travels in the query string. Connection: close makes the stream end with the file,
  // so read_some eventually fails with end-of-file and the read loop below stops.
  const std::string request = "GET /api/file?path=" + file.string() +
                              "&token=" + korvel::test::kToken +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 20; ++i) {
    auto s = std::make_unique<tcp::socket>(io);
    s->open(tcp::v4());
    s->set_option(asio::socket_base::receive_buffer_size(4096));
    s->connect({asio::ip::make_address("127.0.0.1"), gw.port});
    asio::write(*s, asio::buffer(request));
    sockets.push_back(std::move(s));
  }
  // Nothing reads during this pause, so this peak shows what the gateway holds while every
  // download is stalled.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  long peak = korvel::test::peak_rss_kib(gw.child.pid());
  std::size_t total = 0;
  std::vector<char> buf(1u << 16);
  // The sockets are drained one after another until any error, end-of-file included; total also
  // counts the response headers.
  for (auto& s : sockets) {
    beast::error_code ec;
    while (!ec) total += s->read_some(asio::buffer(buf), ec);
  }
  // The peak is read again after the reading, and the larger of the two readings is kept.
  peak = std::max(peak, korvel::test::peak_rss_kib(gw.child.pid()));
  std::printf("  (%.0f MB received in all)\n", static_cast<double>(total) / 1e6);
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr
        << "usage: korvel_gateway_bench <korvel-devgateway> [turns] [largest message count]\n";
    return 2;
  }
  // Ignoring SIGPIPE turns a write to a connection the gateway has closed into an error instead of
  // ending the bench.
  signal(SIGPIPE, SIG_IGN);
  const std::string binary = argv[1];
  // atoi gives 0 for text that is not a number, which the max raises to 1.
  const int turns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
  // Sizes above `largest` are dropped further on, so a value of 1000 leaves only 0 and 1000.
  const int largest = argc > 3 ? std::max(1000, std::atoi(argv[3])) : 100000;
  // The directory is named per pid, so concurrent runs do not share a data directory.
  const fs::path root = fs::temp_directory_path() / ("korvel-bench-" + std::to_string(getpid()));
  const fs::path data = root / "data";

  Gateway gw;
  if (!start(gw, binary, data)) return 1;
  // The pause before reading idle memory lets start-up settle.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long idle = korvel::test::rss_kib(gw.child.pid());
  auto ws = korvel::test::connect_live(gw.port);
  std::vector<double> latencies;
  // Turns rotate over five conversations, bench-0 to bench-4. The time taken here also includes
  // turn_ms's wait for the turn to stop running.
  for (int i = 0; i < turns; ++i) {
    const auto t0 = Clock::now();
    turn_ms(*ws, "bench-" + std::to_string(i % 5), 1);
    latencies.push_back(ms_since(t0));
  }
  std::printf("start-up to \"listening\": %.1f ms\n", gw.startup_ms);
  std::printf("RSS idle: %ld KiB; after %zu turns: %ld KiB\n", idle, latencies.size(),
              korvel::test::rss_kib(gw.child.pid()));
  std::printf("chat turn (send to reply, delay 0): median %.2f ms, p90 %.2f ms, max %.2f ms\n",
              percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0));

  // Growth: conversations of 0 to `largest` messages and collections of as
  // many records. Turns and writes are measured in rounds across the sizes,
  // so a busy moment of the machine falls on all of them alike.
  std::vector<int> sizes;
  for (int n : {0, 1000, 10000, 100000}) {
    if (n <= largest) sizes.push_back(n);
  }
  for (int n : sizes) {
    // One turn first creates the conversation, and with it the threads record whose count fill
    // updates. Size 0 gets no fill.
    turn_ms(*ws, "grow-" + std::to_string(n), 1);  // the conversation exists from here on
    if (n > 0 && !fill(data / "gateway.db", "grow-" + std::to_string(n), 0, n,
                       "writes-" + std::to_string(n)))
      return 1;
  }
  std::string error;
  // The store is opened directly on the gateway's database, so write cost is timed inside this
  // process rather than through the gateway.
  auto store = korvel::store::Store::open((data / "gateway.db").string(), error);
  if (!store) {
    std::cerr << "cannot open the database: " << error << "\n";
    return 1;
  }
  // Five turns per size, not counted in the figures.
  for (int n : sizes) turn_ms(*ws, "grow-" + std::to_string(n), 5);  // after the fills settle
  std::vector<std::vector<double>> turn_times(sizes.size()), writes(sizes.size());
  // 60 rounds. Within each round every size takes one turn and one write, and each write adds a
  // new record "w-<round>" to "writes-<n>".
  for (int round = 0; round < 60; ++round) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string n = std::to_string(sizes[i]);
      turn_times[i].push_back(turn_ms(*ws, "grow-" + n, 1));
      const auto t0 = Clock::now();
      store->put("writes-" + n, "w-" + std::to_string(round),
                 {{"kind", "url"}, {"target", "https://example.com/"}});
      writes[i].push_back(ms_since(t0));
    }
  }
  std::printf("\nsize (messages, records) | chat turn (median) | store write (median)\n");
  std::vector<double> turn_costs, write_costs;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    turn_costs.push_back(percentile(turn_times[i], 0.5));
    write_costs.push_back(percentile(writes[i], 0.5));
    std::printf("%24d | %15.2f ms | %17.3f ms\n", sizes[i], turn_costs.back(), write_costs.back());
  }
  // The ratio of the largest to the smallest median: for example, 2.3 / 2.0 = 1.15, which meets
  // the 1.20 goal. A smallest median of 0 gives 0.
  auto spread = [](const std::vector<double>& v) {
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *lo > 0 ? *hi / *lo : 0.0;
  };
  std::printf("turn cost, largest/smallest median: %.2f (goal <= 1.20: %s)\n", spread(turn_costs),
              verdict(spread(turn_costs) <= 1.2));
  std::printf("write cost, largest/smallest median: %.2f (goal <= 1.20: %s)\n", spread(write_costs),
              verdict(spread(write_costs) <= 1.2));
  // With the default sizes this is 0 + 1000 + 10000 + 100000 = 111,000. It does not count the
  // messages the gateway wrote for the turns.
  const double total_messages = static_cast<double>(std::accumulate(sizes.begin(), sizes.end(), 0));
  // One rare word and one common word, five runs each; the hit count printed comes from the last
  // run.
  for (const char* query : {"zebracorn", "quarterly"}) {
    std::size_t hits = 0;
    const double ms = search_ms(gw.port, query, 5, &hits);
    std::printf("search \"%s\" over %.0f messages: median %.2f ms, %zu hits\n", query,
                total_messages, ms, hits);
  }

  std::printf("\n");
  health_under_search(gw.port, 3.0);
  // The bench's own live-channel client is closed before the memory figures are taken.
  ws.reset();

  std::printf("\nmemory under load (RSS idle %ld KiB)\n", korvel::test::rss_kib(gw.child.pid()));
  const long slow = slow_readers_peak(gw);
  std::printf(
      "peak RSS, 20 live clients that never read, 80 MiB pushed to each: %.1f MiB"
      " (goal < 150 MB: %s)\n",
      slow / 1024.0, verdict(slow * 1024.0 < 150e6));
  const long downloads = downloads_peak(gw, data / "big.bin");
  std::printf("peak RSS, 20 downloads of a 60 MB file: %.1f MiB (goal < 150 MB: %s)\n",
              downloads / 1024.0, verdict(downloads * 1024.0 < 150e6));

  // The scheduler checks every second; the first check after the fill reads
  // the new schedules once, later ones only what is due.
  constexpr int kSchedules = 20000;
  if (!fill_schedules(data / "gateway.db", kSchedules)) return 1;
  // Given the one-second check period, 2.5 s spans at least two checks, so the timing covers the
  // later checks rather than the first reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const auto with_schedules = time_health(gw.port, 3.0);
  std::printf(
      "\n/health with %d schedules while the scheduler checks: median %.2f ms, p99 %.2f ms,"
      " max %.2f ms (goal < 20 ms: %s)\n",
      kSchedules, percentile(with_schedules, 0.5), percentile(with_schedules, 0.99),
      percentile(with_schedules, 1.0), verdict(percentile(with_schedules, 1.0) < 20));

  // The gateway is stopped before its data directory is removed. The error-code overload keeps a
  // failed removal from throwing.
  gw.child.kill_now(SIGTERM);
  gw.child.wait_exit();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
