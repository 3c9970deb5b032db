import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PaletteView } from "./PaletteView";

type Call = [string, Record<string, unknown> | undefined];
let calls: Call[];
let listeners: Map<string, (payload: unknown) => void>;
let failing: Set<string>;

beforeEach(() => {
  calls = [];
  listeners = new Map();
  failing = new Set();
  window.__KORVEL__ = {
    label: "palette",
    invoke: async (command, args) => {
      calls.push([command, args]);
      if (failing.has(command)) throw "no such window";
      return null;
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
});
afterEach(() => {
  cleanup();
  delete window.__KORVEL__;
});

const flush = () => new Promise((r) => setTimeout(r, 0));

function mount() {
  const view = render(() => <PaletteView />);
  const input = view.container.querySelector<HTMLInputElement>(".palette-input")!;
  const type = (text: string) => fireEvent.input(input, { target: { value: text } });
  const key = async (init: KeyboardEventInit & { keyCode?: number }, target: Element = input) => {
    fireEvent.keyDown(target, init);
    await flush();
  };
  return { ...view, input, type, key };
}

const commands = () => calls.map(([c]) => c);

describe("PaletteView", () => {
  it("focuses the field and makes its window transparent while mounted", () => {
    const { input, unmount } = mount();
    expect(document.activeElement).toBe(input);
    expect(document.documentElement.classList.contains("palette-route")).toBe(true);
    unmount();
    expect(document.documentElement.classList.contains("palette-route")).toBe(false);
  });

  it("hands the trimmed text to the main window, brings it up and hides itself", async () => {
    const { input, type, key } = mount();
    type("  明日の予定は？ ");
    await key({ key: "Enter" });
    expect(input.value).toBe("");
    expect(calls).toEqual([
      ["event:emit", { event: "palette://submit", payload: { text: "明日の予定は？", conversation_id: expect.stringMatching(/^desktop-/) } }],
      ["window:show", { label: "main" }],
      ["window:focus", { label: "main" }],
      ["window:hide", undefined],
    ]);
    type("second");
    await key({ key: "Enter", shiftKey: true });
    const ids = calls.filter(([c]) => c === "event:emit").map(([, a]) => (a!.payload as { conversation_id: string }).conversation_id);
    expect(ids).toHaveLength(2);
    expect(ids[0]).not.toBe(ids[1]);
  });

  it.each([
    ["composition flag", { key: "Enter", isComposing: true }],
    ["key code 229", { key: "Enter", keyCode: 229 }],
  ])("does not submit while an input method is composing (%s)", async (_name, init) => {
    const { input, type, key } = mount();
    type("にほんご");
    await key(init);
    expect(calls).toEqual([]);
    await key({ key: "Enter" });
    expect(commands()).toContain("event:emit");
    expect(input.value).toBe("");
  });

  it("leaves a blank field open with its spaces", async () => {
    const { input, type, key } = mount();
    type("   ");
    await key({ key: "Enter" });
    expect(calls).toEqual([]);
    expect(input.value).toBe("   ");
  });

  it.each([
    ["Escape in the field", (v: ReturnType<typeof mount>) => v.key({ key: "Escape" })],
    ["Escape elsewhere", (v: ReturnType<typeof mount>) => v.key({ key: "Escape" }, document.body)],
    ["window blur", async () => void window.dispatchEvent(new Event("blur"))],
    ["shell focus lost", async () => listeners.get("window://focus")?.({ focused: false })],
  ])("%s hides without sending and keeps the text", async (_name, act) => {
    const view = mount();
    view.type("draft");
    await act(view);
    await flush();
    expect(calls).toEqual([["window:hide", undefined]]);
    expect(view.input.value).toBe("draft");
  });

  it("still hides when the hand-over fails", async () => {
    failing.add("event:emit");
    const { type, key } = mount();
    type("hello");
    await key({ key: "Enter" });
    expect(commands()).toEqual(["event:emit", "window:hide"]);
  });

  it("stops listening when unmounted", async () => {
    const { unmount } = mount();
    unmount();
    fireEvent.keyDown(document.body, { key: "Escape" });
    window.dispatchEvent(new Event("blur"));
    await flush();
    expect(calls).toEqual([]);
    expect(listeners.size).toBe(0);
  });
});
