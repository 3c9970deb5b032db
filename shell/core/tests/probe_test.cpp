/*
 * Probe tests against a real local listener and a closed port, with fast_probe building a
 * ProbeConfig for the given port.
 */
#include <gtest/gtest.h>

#include "fake_programs.h"
#include "supervisor.h"

namespace korvel::shell {
namespace {

using testing::ClosedPort;
using testing::fast_probe;
using testing::Listener;

TEST(GatewayProbe, ListeningPortAnswersAfterOneConnection) {
  Listener listener;
  ProbeResult result = probe_gateway(fast_probe(listener.port()));
  EXPECT_TRUE(result.listening);
  EXPECT_EQ(result.attempts, 1);
  // The listener sees exactly one pending connection, so a successful probe stops after its first
  // attempt.
  EXPECT_EQ(listener.take_pending(), 1);
  EXPECT_TRUE(gateway_running(fast_probe(listener.port())));
}

TEST(GatewayProbe, RefusedPortIsTriedThreeTimesThenFalse) {
  ClosedPort closed;
  ProbeResult result = probe_gateway(fast_probe(closed.port()));
  EXPECT_FALSE(result.listening);
  EXPECT_EQ(result.attempts, 3);
  EXPECT_FALSE(gateway_running(fast_probe(closed.port())));
}

TEST(GatewayProbe, MalformedHostIsNotListening) {
  ProbeConfig probe = fast_probe(1);
  // A host that carries its own port is expected to fail the probe rather than be used.
  probe.host = "localhost:8766";
  EXPECT_FALSE(gateway_running(probe));
}

}  // namespace
}  // namespace korvel::shell
