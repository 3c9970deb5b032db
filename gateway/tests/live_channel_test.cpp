// The live channel's transport: frames on their way when a client goes away.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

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

}  // namespace
}  // namespace korvel::test
