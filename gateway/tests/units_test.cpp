// Small pieces with rules of their own: routing, host names, text cutting,
// streamed pieces, the record store's order and the live channel's lane.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <stdexcept>
#include <thread>

#include "http/access_policy.h"
#include "http/router.h"
#include "live/lane.h"
#include "live/script.h"
#include "store/store.h"
#include "support/test_gateway.h"
#include "util/text.h"

namespace korvel::test {
namespace {

TEST(RouterTest, PatternsDecodeParametersAndJudgeMethods) {
  http::Router router;
  std::string seen;
  router.get("/api/threads/{id}/messages", [&](http::Request& r) {
    seen = r.params["id"];
    return http::ok_response();
  });
  router.del("/api/env-keys/{name}", [](http::Request&) { return http::ok_response(); });
  struct Case {
    const char* method;
    const char* path;
    http::Router::Match match;
    const char* id;
  };
  const std::vector<Case> cases = {
      {"GET", "/api/threads/abc/messages", http::Router::Match::found, "abc"},
      {"HEAD", "/api/threads/abc/messages", http::Router::Match::found, "abc"},
      {"GET", "/api/threads/a%2Fb%3Fc%23d/messages", http::Router::Match::found, "a/b?c#d"},
      {"GET", "/api/threads/%E3%83%A1/messages", http::Router::Match::found, "メ"},
      {"POST", "/api/threads/abc/messages", http::Router::Match::wrong_method, ""},
      {"GET", "/api/threads//messages", http::Router::Match::not_found, ""},
      {"GET", "/api/threads/a/b/messages", http::Router::Match::not_found, ""},
      {"GET", "/api/threads/%zz/messages", http::Router::Match::not_found, ""},
      {"GET", "/api/env-keys/X", http::Router::Match::wrong_method, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    http::Request req;
    req.method = c.method;
    req.target = c.path;
    http::split_target(req);
    const http::Handler* h = nullptr;
    seen.clear();
    EXPECT_EQ(router.find(req, &h), c.match);
    if (c.match == http::Router::Match::found) {
      (*h)(req);
      EXPECT_EQ(seen, c.id);
    }
  }
}

TEST(AccessPolicyTest, LoopbackHostNames) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"127.0.0.1", true},
      {"127.0.0.1:8766", true},
      {"localhost", true},
      {"LOCALHOST:80", true},
      {"[::1]", true},
      {"[::1]:8766", true},
      {"", false},
      {"127.0.0.2", false},
      {"localhost.evil.example", false},
      {"127.0.0.1:abc", false},
      {"[::1]x", false},
      {"evil.example:8766", false},
      {"127.0.0.1:8766:1", false},
      {"[::2]:8766", false},
  };
  for (const auto& [host, loopback] : cases) {
    EXPECT_EQ(http::is_loopback_host(host), loopback) << host;
  }
}

TEST(AccessPolicyTest, TokenlessAccessNeedsALoopbackPeer) {
  http::Request req;
  req.method = "GET";
  req.target = "/api/threads";
  http::split_target(req);
  req.headers = {{"origin", "korvel-app://localhost"}, {"host", "127.0.0.1:8766"}};
  req.peer_loopback = true;
  bool same_user = true;
  req.peer_same_user = [&same_user] { return same_user; };
  EXPECT_TRUE(http::decide_access(req, "tok").allowed);
  same_user = false;  // another account on this machine naming the desktop origin
  EXPECT_EQ(http::decide_access(req, "tok").status, 401);
  req.peer_same_user = nullptr;  // the owner could not be learned
  EXPECT_EQ(http::decide_access(req, "tok").status, 401);
  same_user = true;
  req.peer_same_user = [&same_user] { return same_user; };
  req.peer_loopback = false;  // someone on the network naming a loopback Host
  EXPECT_EQ(http::decide_access(req, "tok").status, 401);
  req.headers["x-korvel-local-token"] = "tok";
  EXPECT_TRUE(http::decide_access(req, "tok").allowed);
  req.headers["x-korvel-local-token"] = "tok2";
  EXPECT_FALSE(http::decide_access(req, "tok").allowed);
  EXPECT_FALSE(http::constant_time_equal("tok", "tok2"));
  EXPECT_FALSE(http::constant_time_equal("", "x"));
}

TEST(TextTest, TitlesAndStreamedPieces) {
  EXPECT_EQ(util::shorten(util::collapse_space("  a \n\t b  "), 40), "a b");
  EXPECT_EQ(util::shorten(std::string(41, 'x'), 40), std::string(40, 'x') + "…");
  EXPECT_EQ(util::shorten(std::string(40, 'x'), 40), std::string(40, 'x'));
  // Cutting counts characters, never splitting a multi-byte one.
  std::string jp;
  for (int i = 0; i < 45; ++i) jp += "あ";
  std::string cut = util::shorten(jp, 40);
  EXPECT_EQ(cut.size(), 40 * 3 + std::string("…").size());

  for (const std::string& text :
       {std::string("one"), std::string("a b c d e f g h i j k l m n o p"), jp}) {
    auto pieces = live::split_stream(text, 4);
    std::string joined;
    for (const auto& p : pieces) joined += p;
    EXPECT_EQ(joined, text);
    EXPECT_LE(pieces.size(), 6u);
  }
  // A text without blanks (Japanese) still streams in pieces.
  EXPECT_GE(live::split_stream(jp, 4).size(), 3u);
}

TEST(StoreTest, OrderAndTimes) {
  TempDir dir;
  std::string error;
  auto store = store::Store::open((dir.path() / "db").string(), error);
  ASSERT_TRUE(store) << error;
  auto first = store->put("c", "a", {{"v", 1}});
  store->put("c", "b", {{"v", 2}});
  store->put("c", "c", {{"v", 3}});
  store->put("other", "a", {{"v", 9}});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a later update time
  auto again = store->put("c", "a", {{"v", 10}});
  EXPECT_EQ(again.created_at, first.created_at);
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& r : store->list("c")) out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c"}));  // replacing keeps the place
  store->reorder("c", {"c", "zzz", "a"});
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(store->list("c", store::Order::newest_first).front().id, "a");
  EXPECT_EQ(store->get("c", "a")->data["v"], 10);
  // Ids are data, not SQL.
  store->put("c", "x'); DROP TABLE records; --", {{"v", 0}});
  EXPECT_EQ(store->count("c"), 4u);
  EXPECT_TRUE(store->remove("c", "b"));
  EXPECT_FALSE(store->remove("c", "b"));
  store->clear("c");
  EXPECT_EQ(store->count("c"), 0u);
  EXPECT_EQ(store->count("other"), 1u);
}

// Work on the lane lets what became ready in between go first, keeps its
// order, survives an item that throws, and is dropped with the lane.
TEST(LaneTest, OneItemPerTurnInOrder) {
  boost::asio::io_context io;
  std::vector<std::string> seen;
  {
    live::Lane lane(io);
    lane.post([&] {
      seen.push_back("a");
      // Ready while the lane works: served before the lane's next item.
      boost::asio::post(io, [&] { seen.push_back("probe"); });
    });
    lane.post([&] { throw std::runtime_error("a failing item"); });
    lane.post([&] {
      seen.push_back("b");
      lane.post([&] { seen.push_back("c"); });
    });
    EXPECT_EQ(lane.waiting(), 3u);
    io.run();
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "probe", "b", "c"}));
    EXPECT_EQ(lane.waiting(), 0u);

    io.restart();
    lane.post([&] { seen.push_back("never"); });
  }
  io.run();  // the lane is gone: what waited on it is let go
  EXPECT_EQ(seen.back(), "c");
}

}  // namespace
}  // namespace korvel::test
