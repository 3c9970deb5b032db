import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../core/api";
import { t } from "../../core/i18n";
import { chooseItem, menuIsOpen, openMenu } from "../../core/kit/menuTesting";
import { chatState } from "../../core/stores/chatState";
import { ConversationActions } from "./ConversationActions";
import { resetChatState, settle } from "./testKit";

vi.mock("./windowOps", () => ({
  liveStatus: () => "ok",
  scrollToBottom: vi.fn(),
  loadThreadMessages: vi.fn(),
  openDrawer: vi.fn(),
}));
vi.mock("../../core/stores/agentStore", () => ({ refreshTasks: vi.fn() }));
vi.mock("../../core/api", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../core/api")>();
  return { ...real, saveThreadToMemory: vi.fn() };
});

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = <T extends Element = HTMLButtonElement>(selector: string) => [...document.querySelectorAll<T>(selector)];

beforeEach(() => {
  vi.mocked(api.saveThreadToMemory).mockReset();
  resetChatState("a");
  chatState.setLines([{ role: "user", text: "Remember that I prefer tea" }]);
  render(() => <ConversationActions menuExtra={<select class="model-select-stub" />} />);
  // A narrow header (a container query jsdom does not apply) hides the buttons.
  document.querySelector<HTMLElement>(".conversation-actions-wide")!.style.display = "none";
});
afterEach(cleanup);

describe("conversation action buttons", () => {
  it("the overflow menu holds all three actions and the extra control, and works by keyboard", async () => {
    const more = await openMenu(() => $<HTMLButtonElement>(".chat-actions-more")!);
    expect($$(".chat-actions-popover .kit-menu-item").map((b) => b.textContent)).toEqual([
      t("chat.actions.proposal"),
      t("chat.actions.memo"),
      t("chat.actions.memory"),
    ]);
    expect($$(".model-select-stub")).toHaveLength(1);
    await settle();
    const focused = () => document.activeElement?.className ?? "";
    expect(focused()).toContain("chat-action-proposal");
    const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key, bubbles: true });
    press("ArrowUp");
    expect(focused()).toContain("chat-action-memory");
    press("ArrowDown");
    press("ArrowDown");
    expect(focused()).toContain("chat-action-memo");
    // arrows inside the model select are the select's own
    $<HTMLSelectElement>(".model-select-stub")!.focus();
    press("ArrowDown");
    expect(focused()).toBe("model-select-stub");
    press("Escape");
    await settle();
    expect(menuIsOpen(more)).toBe(false);
    expect(document.activeElement).toBe(more);
  });

  it("unavailable menu entries stay reachable but do nothing", async () => {
    chatState.setLines([]);
    await openMenu(() => $<HTMLButtonElement>(".chat-actions-more")!);
    await settle();
    const memory = $<HTMLButtonElement>(".kit-menu-item.chat-action-memory")!;
    expect(memory.getAttribute("aria-disabled")).toBe("true");
    chooseItem(memory);
    expect(api.saveThreadToMemory).not.toHaveBeenCalled();
    expect($(".chat-actions-popover")).not.toBeNull();
  });

  it("show the busy label and stay disabled while an action runs", async () => {
    let finish!: (value: { items: unknown[]; message: string }) => void;
    vi.mocked(api.saveThreadToMemory).mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    await openMenu(() => $<HTMLButtonElement>(".chat-actions-more")!);
    chooseItem($(".kit-menu-item.chat-action-memory")!);
    await settle();
    await openMenu(() => $<HTMLButtonElement>(".chat-actions-more")!);
    expect($(".kit-menu-item.chat-action-memory")?.textContent).toBe(t("chat.actions.saving"));
    expect($$(".chat-action-btn").every((b) => b.disabled)).toBe(true);
    expect($$(".kit-menu-item").every((b) => b.getAttribute("aria-disabled") === "true")).toBe(true);
    finish({ items: [1], message: "Saved." });
    await settle();
    expect($(".chat-action-memory")?.textContent).toBe(t("chat.actions.memory"));
    expect($<HTMLButtonElement>(".chat-action-proposal")?.disabled).toBe(false);
  });
});
