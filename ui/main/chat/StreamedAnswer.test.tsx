import { cleanup, render, waitFor } from "@solidjs/testing-library";
import { For, Show, batch, createSignal } from "solid-js";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { loadMarkdownRenderer } from "../../core/render";
import { chatState, type ChatLine } from "../../core/stores/chatState";
import { ChatLineView } from "./ChatLine";
import { StreamedAnswer, takeStreamedBody } from "./StreamedAnswer";

const STREAMED = "First paragraph.\n\n1. one\n\n2. two\n\n```ts\nconst a = 1;\n\nconst b = 2;\n```\n\nLast **bit**";

beforeAll(async () => {
  await loadMarkdownRenderer();
});

afterEach(() => {
  cleanup();
  chatState.clearStreamed();
});

/**
 * The chat's turn as the view shows it: the lines, and the streamed answer
 * while there is streamed text; `streamedFirst` swaps their order, which
 * decides whether the answer goes before or after the final line is built.
 */
function mount(streamedFirst: boolean) {
  const [lines, setLines] = createSignal<readonly ChatLine[]>([]);
  const streamed = () => (
    <Show when={chatState.streamedText() !== ""}>
      <StreamedAnswer />
    </Show>
  );
  const list = () => <For each={lines()}>{(line, index) => <ChatLineView line={line} index={index} eager />}</For>;
  render(() => (
    <div>
      {streamedFirst ? [streamed(), list()] : [list(), streamed()]}
    </div>
  ));
  /** The reply ends the turn: the streamed text goes and the answer's line comes, in one update. */
  const reply = (text: string) =>
    batch(() => {
      chatState.clearStreamed();
      setLines([{ role: "assistant", text }]);
    });
  return { reply, setLines };
}

async function streamed(text: string): Promise<Element[]> {
  chatState.appendStreamed(text);
  await waitFor(() => expect(document.querySelector(".line-streaming")?.textContent).toContain("Last bit"));
  return [...document.querySelectorAll(".line-streaming .markdown-body")];
}

const finalLine = () => document.querySelector(".line-assistant:not(.line-streaming)")!;
const finalBlocks = () => [...finalLine().querySelectorAll(".markdown-body")];

describe("the final reply after a streamed answer", () => {
  it.each([
    ["the streamed answer taken down first", true],
    ["the final line built first", false],
  ])("keeps the streamed blocks when it repeats the streamed text (%s)", async (_name, streamedFirst) => {
    const { reply } = mount(streamedFirst);
    const blocks = await streamed(STREAMED);
    expect(blocks.length).toBeGreaterThan(2);
    reply(STREAMED);
    expect(document.querySelector(".line-streaming")).toBeNull();
    expect(finalBlocks()).toEqual(blocks);
    expect(finalBlocks().every((block, i) => block === blocks[i])).toBe(true);
    expect(finalLine().querySelectorAll("ol > li")).toHaveLength(2);
    expect(finalLine().querySelector(".message-body")!.textContent).toContain("Last bit");
  });

  it("renders only what follows the streamed text", async () => {
    const { reply } = mount(false);
    const blocks = await streamed(STREAMED);
    reply(STREAMED + " and more.\n\nA new paragraph.");
    const now = finalBlocks();
    expect(now.slice(0, blocks.length - 1).every((block, i) => block === blocks[i])).toBe(true);
    expect(now.map((b) => b.textContent!.trim()).slice(-2)).toEqual(["Last bit and more.", "A new paragraph."]);
  });

  it.each([
    ["a different text", "Something else entirely.", "Something else entirely."],
    ["a reference definition", `${STREAMED}\n\n[docs]: https://example.com/docs\n\nSee [docs].`, "docs"],
  ])("renders the whole answer anew for %s", async (_name, text, shown) => {
    const { reply } = mount(false);
    const blocks = await streamed(STREAMED);
    reply(text);
    expect(finalBlocks().some((block) => blocks.includes(block))).toBe(false);
    expect(finalLine().textContent).toContain(shown);
    if (text.includes("[docs]:")) expect(finalLine().querySelector('a[href="https://example.com/docs"]')).not.toBeNull();
  });

  it("an answer taken down without a final line gives its blocks to no later line", async () => {
    const { setLines } = mount(false);
    await streamed(STREAMED);
    chatState.clearStreamed();
    await Promise.resolve();
    expect(takeStreamedBody(STREAMED)).toBeNull();
    setLines([{ role: "assistant", text: STREAMED }]);
    expect(finalLine().textContent).toContain("Last bit");
  });
});
