// The live channel's transport: frames on their way when a client goes away.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <thread>

#include "support/test_gateway.h"

namespace korvel::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using LiveChannelTest = GatewayTest;

bool wait_for_clients(std::uint16_t port, int count) {
  for (int i = 0; i < 500; ++i) {
    if (api_get(port, "/health").json()["clients"] == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A client stops reading while large frames are on their way, then ends its
// sending side. The gateway drops it with a write in flight; what that write
// still sends must come from the frame's own, intact text (the sanitizer
// build reports a read of freed memory otherwise).
TEST_F(LiveChannelTest, WriteInFlightWhenTheClientLeavesSendsIntactText) {
  asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
  ws.handshake("127.0.0.1:" + std::to_string(port_), std::string("/ws?token=") + kToken);
  ws.read_message_max(64u << 20);
  ASSERT_TRUE(wait_for_clients(port_, 1));

  // Far more than the socket buffers hold, so a write stays pending.
  const Json big{{"type", "big"}, {"data", std::string(8u << 20, 'k')}};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(api_post(port_, "/api/_test/emit", big).status, 200);
  ws.next_layer().shutdown(tcp::socket::shutdown_send);
  ASSERT_TRUE(wait_for_clients(port_, 0));

  // Everything that still arrives, up to the end of the connection.
  std::string received;
  beast::flat_buffer buffer;
  beast::error_code ec;
  while (!ec) {
    ws.read_some(buffer, 0, ec);
    received += beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
  }
  const std::string text = big.dump();
  ASSERT_FALSE(received.empty());
  ASSERT_LE(received.size(), text.size());
  EXPECT_TRUE(text.compare(0, received.size(), received) == 0);
  EXPECT_EQ(api_get(port_, "/health").json()["ok"], true);
}

// A client that stops reading is dropped once what waits for it passes the
// cap; a client that reads gets every frame.
TEST_F(LiveChannelTest, ClientThatDoesNotReadIsDroppedPastTheCap) {
  asio::io_context io;
  websocket::stream<tcp::socket> idle(io);
  idle.next_layer().open(tcp::v4());
  idle.next_layer().set_option(asio::socket_base::receive_buffer_size(4096));
  idle.next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
  idle.handshake("127.0.0.1:" + std::to_string(port_), std::string("/ws?token=") + kToken);

  constexpr int kFrames = 40;  // 20 MiB in all, five times the cap
  std::atomic<int> received{0};
  std::atomic<bool> connected{false};
  std::thread reader([&] {
    asio::io_context rio;
    websocket::stream<tcp::socket> ws(rio);
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
    ws.handshake("127.0.0.1:" + std::to_string(port_), std::string("/ws?token=") + kToken);
    ws.read_message_max(2u << 20);
    connected = true;
    beast::flat_buffer buffer;
    beast::error_code ec;
    while (received < kFrames && !ec) {
      ws.read(buffer, ec);
      buffer.consume(buffer.size());
      if (!ec) ++received;
    }
  });
  for (int i = 0; i < 500 && !connected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(wait_for_clients(port_, 2));

  const Json frame{{"type", "big"}, {"data", std::string(512u << 10, 'q')}};
  for (int i = 0; i < kFrames; ++i)
    ASSERT_EQ(api_post(port_, "/api/_test/emit", frame).status, 200);
  reader.join();
  EXPECT_EQ(received, kFrames);
  EXPECT_TRUE(wait_for_clients(port_, 0) || wait_for_clients(port_, 1));
  EXPECT_LE(api_get(port_, "/health").json()["clients"].get<int>(), 1);
}

// JSON nested beyond the limit is refused on the live channel and by the API,
// without harm to the process; the limit itself is accepted.
TEST_F(LiveChannelTest, DeepNestingIsRefused) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  for (std::size_t depth : {100000u, 65u}) {
    SCOPED_TRACE(depth);
    const std::string frame =
        R"({"type":"message","conversation_id":"c1","text":"x","deep":)" + nested(depth - 1) + "}";
    auto res =
        http_call(port_, {"POST", "/api/_test/emit", {{"x-korvel-local-token", kToken}}, frame});
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.json()["error"].get<std::string>().find("nested deeper"), std::string::npos);
  }
  // On the live channel: the sender gets an error frame, the channel stays.
  {
    asio::io_context io;
    websocket::stream<tcp::socket> raw(io);
    raw.next_layer().connect({asio::ip::make_address("127.0.0.1"), port_});
    raw.handshake("127.0.0.1:" + std::to_string(port_), std::string("/ws?token=") + kToken);
    raw.text(true);
    raw.write(asio::buffer(R"({"type":"message","deep":)" + nested(100000) + "}"));
    beast::flat_buffer buffer;
    raw.read(buffer);
    auto answer = Json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(answer["type"], "error");
    EXPECT_NE(answer["error"].get<std::string>().find("nested deeper"), std::string::npos);
  }
  const Json at_limit = {{"type", "deep"}, {"data", Json::parse(nested(63))}};
  EXPECT_EQ(api_post(port_, "/api/_test/emit", at_limit).status, 200);
  EXPECT_EQ(api_get(port_, "/health").json()["ok"], true);
}

}  // namespace
}  // namespace korvel::test
