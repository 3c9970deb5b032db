import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NewTodoFields } from "../../core/api/todos";
import { Composer } from "./Composer";
import type { Outcome } from "./state";
import type { TodoFilter } from "./rules";

// Wednesday 9 December 2026, 10:00 local time.
const NOW = new Date(2026, 11, 9, 10, 0);
const noon = (day: number) => new Date(2026, 11, day, 12, 0).toISOString();

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);

function open(filter: TodoFilter = "upcoming", answers: Outcome[] = [{ ok: true }]) {
  const onAdd = vi.fn(async (_fields: NewTodoFields) => answers.shift() ?? { ok: true as const });
  render(() => <Composer filter={filter} onAdd={onAdd} />);
  const input = $<HTMLInputElement>(".todo-composer-input")!;
  const type = (text: string) => fireEvent.input(input, { target: { value: text } });
  const press = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(input, { key, ...init });
  return { onAdd, input, type, press };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("to-do composer", () => {
  it("marks a repeat phrase, shows its next date and wording, and adds it over the picked date", async () => {
    const { onAdd, input, type, press } = open();
    input.focus();
    type("毎週月曜 ゴミ出し");
    expect($(".todo-composer-mark")!.textContent).toBe("毎週月曜");
    expect($(".todo-composer-next")!.textContent).toBe("Dec 14");
    expect($(".todo-composer-rule")!.textContent).toBe("every Mon");
    expect($(".todo-composer-pill")).toBeNull();
    press("Enter");
    await settle();
    expect(onAdd).toHaveBeenCalledWith({ text: "ゴミ出し", recur: "weekly:MON", due: noon(14) });
    expect(input.value).toBe("");
  });

  it("picks the date in the pop-over under the pill, then adds with it and the focus back in the field", async () => {
    const { onAdd, input, type, press } = open();
    input.focus();
    type("renew passport");
    fireEvent.click($(".todo-composer-pill")!);
    const picker = $(".datepicker-popover .datepicker")!;
    expect(picker).not.toBeNull();
    fireEvent.click(picker.querySelector('[data-day="2026-12-15"]')!);
    await settle();
    expect($(".datepicker")).toBeNull();
    expect(document.activeElement).toBe(input);
    press("Enter");
    await settle();
    expect(onAdd).toHaveBeenCalledWith(expect.objectContaining({ text: "renew passport", due: noon(15) }));
  });

  it("× on the repeat pill leaves the text without the phrase", () => {
    const { input, type } = open();
    input.focus();
    type("report every Thursday");
    fireEvent.click($('[title="Remove repeat"]')!);
    expect(input.value).toBe("report");
    expect($(".todo-composer-mark")).toBeNull();
    expect(document.activeElement).toBe(input);
  });

  it.each([
    ["upcoming", false, { text: "buy milk", due: noon(9) }],
    ["upcoming", true, { text: "buy milk" }],
    ["undated", false, { text: "buy milk" }],
  ] as const)("on %s (date cleared: %s) adds %j", async (filter, clear, expected) => {
    const { onAdd, input, type } = open(filter);
    input.focus();
    type("  buy milk ");
    if (clear) fireEvent.click($('[title="No date"]')!);
    fireEvent.click($(".kit-btn-primary")!);
    await settle();
    expect(onAdd).toHaveBeenCalledWith(expected);
  });

  it("keeps the text and shows why when the gateway refuses it", async () => {
    const { onAdd, input, type, press } = open("upcoming", [{ ok: false, error: "disk full" }, { ok: true }]);
    input.focus();
    type("write report");
    press("Enter");
    await settle();
    expect(input.value).toBe("write report");
    expect($(".todo-error")!.textContent).toContain("disk full");
    press("Enter");
    await settle();
    expect(onAdd).toHaveBeenCalledTimes(2);
    expect(input.value).toBe("");
    expect($(".todo-error")).toBeNull();
  });

  it("sends nothing while an input method composes or the text is blank; Escape resets", async () => {
    const { onAdd, input, type, press } = open();
    input.focus();
    type("   ");
    press("Enter");
    type("かいもの");
    press("Enter", { isComposing: true });
    press("Enter", { keyCode: 229 });
    await settle();
    expect(onAdd).not.toHaveBeenCalled();
    expect(($(".kit-btn-primary") as HTMLButtonElement).disabled).toBe(false);
    press("Escape");
    expect(input.value).toBe("");
    expect($(".todo-composer")!.classList.contains("active")).toBe(false);
    expect($(".todo-composer-trigger")!.textContent).toBe("Today");
  });

  it("a tap elsewhere after adding lands before the bar folds (the list does not move under the finger)", async () => {
    const { input, type } = open();
    input.focus();
    type("milk");
    fireEvent.click($(".kit-btn-primary")!);
    await settle();
    expect(document.activeElement).toBe(input);
    // A touch: the finger lifts, then the focus leaves, then the click comes.
    fireEvent.pointerDown(document.body);
    fireEvent.pointerUp(document.body);
    input.blur();
    await settle();
    expect($(".todo-composer-bar")).not.toBeNull();
    fireEvent.click(document.body);
    await settle();
    expect($(".todo-composer-bar")).toBeNull();
  });

  it("the focus leaving without a press folds the bar at once", async () => {
    const { input } = open();
    input.focus();
    expect($(".todo-composer-bar")).not.toBeNull();
    input.blur();
    expect($(".todo-composer-bar")).toBeNull();
  });
});
