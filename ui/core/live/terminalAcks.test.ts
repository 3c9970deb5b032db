import { beforeEach, describe, expect, it } from "vitest";
import { FakeSocket } from "./fakeSocket.test-helper";
import { createLiveChannel } from "./liveChannel";
import { acknowledgeTerminalOutput, claimTerminalOutput } from "./terminalAcks";

function openChannel() {
  const ch = createLiveChannel({ url: () => "ws://127.0.0.1:8766/ws", handlers: {}, WebSocket: FakeSocket });
  ch.connect();
  const socket = FakeSocket.last();
  socket.open();
  const acks = () => socket.sent.map((s) => JSON.parse(s)).filter((f) => f.type === "terminal_ack");
  const data = (job: string, offset: number, text: string) =>
    socket.receive(JSON.stringify({ type: "terminal_data", job_id: job, offset, data: text }));
  return { ch, acks, data };
}

beforeEach(() => FakeSocket.reset());

describe("acknowledging runner-job output", () => {
  it("acknowledges a job nothing shows at once, in bytes of UTF-8", () => {
    const { acks, data } = openChannel();
    data("j1", 0, "ab");
    data("j1", 2, "ビルド"); // 9 bytes
    expect(acks()).toEqual([
      { type: "terminal_ack", job_id: "j1", offset: 2 },
      { type: "terminal_ack", job_id: "j1", offset: 11 },
    ]);
  });

  it("a shown job is acknowledged by its terminal, on the channel that carried it; the end of the claim takes in the rest", () => {
    const { acks, data } = openChannel();
    const other = openChannel();
    const release = claimTerminalOutput("j1");
    data("j1", 0, "abc");
    data("j1", 3, "def");
    expect(acks()).toEqual([]);
    acknowledgeTerminalOutput("j1", 3);
    expect(acks()).toEqual([{ type: "terminal_ack", job_id: "j1", offset: 3 }]);
    expect(other.acks()).toEqual([]); // it carried none of j1's output
    release();
    expect(acks().at(-1)).toEqual({ type: "terminal_ack", job_id: "j1", offset: 6 });
    data("j1", 6, "g"); // no terminal now: at once
    expect(acks().at(-1)).toEqual({ type: "terminal_ack", job_id: "j1", offset: 7 });
  });
});
