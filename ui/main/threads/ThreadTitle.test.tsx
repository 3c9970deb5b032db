import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api";
import { t } from "../../core/i18n";
import { chatState } from "../../core/stores/chatState";
import { leaveExternalView, viewExternalThread } from "./externalThreads";
import { resetChatState, settle, thread } from "./testKit";
import { ThreadTitle } from "./ThreadTitle";

vi.mock("./windowOps", () => ({ loadThreadMessages: vi.fn(), scrollToBottom: vi.fn(), openDrawer: vi.fn() }));
vi.mock("../../core/api", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../core/api")>();
  return { ...real, renameThread: vi.fn(), fetchExternalThreadMessages: vi.fn(async () => []) };
});

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const input = () => $<HTMLInputElement>(".chat-title-input")!;
const key = (init: KeyboardEventInit & { keyCode?: number }) =>
  fireEvent.keyDown(input(), { bubbles: true, cancelable: true, ...init });

beforeEach(() => {
  vi.clearAllMocks();
  leaveExternalView();
  resetChatState("a");
  chatState.setThreads([thread("a", undefined, { title: "Plan" })]);
  vi.mocked(api.renameThread).mockImplementation(async (id, title) => thread(id, undefined, { title }));
  render(() => <ThreadTitle />);
});
afterEach(() => {
  cleanup();
  vi.mocked(api.renameThread).mockClear();
});

function startEditing(text?: string) {
  fireEvent.click($(".chat-title")!);
  if (text !== undefined) fireEvent.input(input(), { target: { value: text } });
}

describe("renaming from the header", () => {
  it("opens a focused field holding the title, selected", () => {
    startEditing();
    expect(input().value).toBe("Plan");
    expect(input().getAttribute("aria-label")).toBe(t("thread.rename"));
    expect(document.activeElement).toBe(input());
    expect([input().selectionStart, input().selectionEnd]).toEqual([0, 4]);
  });

  it("commits with Enter and shows the new title", async () => {
    startEditing("  Release plan ");
    key({ key: "Enter" });
    await settle();
    expect(api.renameThread).toHaveBeenCalledWith("a", "Release plan");
    expect($(".chat-title-text")?.textContent).toBe("Release plan");
  });

  it("commits when the field is left", async () => {
    startEditing("Other");
    fireEvent.blur(input());
    await settle();
    expect(api.renameThread).toHaveBeenCalledWith("a", "Other");
  });

  it("cancels with Escape", async () => {
    startEditing("Other");
    key({ key: "Escape" });
    await settle();
    expect($(".chat-title-input")).toBeNull();
    expect(api.renameThread).not.toHaveBeenCalled();
    expect($(".chat-title-text")?.textContent).toBe("Plan");
  });

  it.each([
    ["the event says it is composing", { key: "Enter", isComposing: true }],
    ["the key code is 229", { key: "Enter", keyCode: 229 }],
    ["Escape while composing", { key: "Escape", isComposing: true }],
  ])("leaves input-method keys alone: %s", async (_name, init) => {
    startEditing("へんかん");
    key(init);
    await settle();
    expect(input()).not.toBeNull();
    expect(api.renameThread).not.toHaveBeenCalled();
  });
});

it("a header that goes away mid-edit keeps the edited title", async () => {
  startEditing("Kept");
  cleanup();
  await settle();
  expect(api.renameThread).toHaveBeenCalledWith("a", "Kept");
});

describe("when renaming is not possible", () => {
  it.each([
    [
      "the fresh conversation",
      () => {
        chatState.setThreads([]);
        chatState.setFreshId("a");
      },
      t("thread.new"),
    ],
    // never its internal id
    ["a conversation only this window knows", () => chatState.setThreads([]), t("thread.new")],
    [
      "an outside thread being read",
      () => void viewExternalThread({ channel: "telegram", id: "t1", title: "", preview: "", updated_at: "" }),
      "t1",
    ],
  ])("the title is a disabled button: %s", (_name, arrange, title) => {
    arrange();
    const button = $<HTMLButtonElement>(".chat-title")!;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe(title);
    expect($(".chat-title-text")?.textContent).toBe(title);
  });
});
