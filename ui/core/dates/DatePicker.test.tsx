import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DatePicker, type DatePickerProps } from "./DatePicker";

// Tuesday 12 May 2026, 10:00 local time.
const NOW = new Date(2026, 4, 12, 10, 0);
const day = (month: number, date: number, year = 2026) => new Date(year, month - 1, date);

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const dayButton = (iso: string) => $<HTMLButtonElement>(`[data-day="${iso}"]`);
const press = (target: Element, key: string, init: KeyboardEventInit = {}) =>
  fireEvent.keyDown(target, { key, bubbles: true, cancelable: true, ...init });

function open(props: Partial<DatePickerProps> = {}) {
  const onSelect = vi.fn();
  const onRecur = vi.fn();
  const onClose = vi.fn();
  render(() => <DatePicker onSelect={onSelect} onRecur={onRecur} onClose={onClose} {...props} />);
  return { onSelect, onRecur, onClose, input: $<HTMLInputElement>(".datepicker-input") };
}

function type(input: HTMLInputElement, text: string) {
  fireEvent.input(input, { target: { value: text } });
  return press(input, "Enter");
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("date picker layout", () => {
  it("focuses the field and shows quick picks, 14 months and today", () => {
    const { input } = open();
    expect(document.activeElement).toBe(input);
    expect(input.placeholder).toBe("Type a date (e.g. Thu, tomorrow, 5/30)");
    expect($(".datepicker").getAttribute("aria-label")).toBe("Choose a date");
    // Tuesday: "Later this week" would be tomorrow and is left out.
    expect($$(".datepicker-quick-item").map((b) => b.textContent)).toEqual([
      "TomorrowWed",
      "This weekendSat",
      "Next weekMon May 18",
      "No date",
    ]);
    const months = $$(".datepicker-month-label").map((m) => m.textContent);
    expect(months).toHaveLength(14);
    expect([months[0], months[13]]).toEqual(["May 2026", "June 2027"]);
    // May 2026 starts on a Friday: five empty cells first.
    expect($(".datepicker-grid").querySelectorAll(".datepicker-blank")).toHaveLength(5);
    const today = dayButton("2026-05-12");
    expect(today.className).toBe("datepicker-day today");
    expect(today.getAttribute("aria-current")).toBe("date");
    expect(today.getAttribute("aria-label")).toBe("Tuesday, May 12, 2026");
    expect(dayButton("2026-05-11").classList.contains("past")).toBe(true);
    expect($(".datepicker-repeat")).toBeNull();
  });

  it("marks the selected day and starts the field with its date, and the time when not noon", () => {
    open({ value: new Date(2026, 4, 30, 9, 5) });
    expect($<HTMLInputElement>(".datepicker-input").value).toBe("May 30 9:05");
    const selected = dayButton("2026-05-30");
    expect(selected.classList.contains("selected")).toBe(true);
    expect(selected.getAttribute("aria-pressed")).toBe("true");
    expect(selected.tabIndex).toBe(0);
  });

  it("starts the field with the rule's wording", () => {
    open({ value: new Date(2026, 4, 30, 12, 0), recur: "weekly/2:MON,THU", withRecur: true });
    expect($<HTMLInputElement>(".datepicker-input").value).toBe("every 2 weeks (Mon,Thu)");
  });

});

describe("date picker keyboard", () => {
  it("moves one focusable day with the arrow and page keys, and Enter picks it", () => {
    const { onSelect, onClose } = open();
    const start = dayButton("2026-05-12");
    expect($$(".datepicker-day").filter((b) => b.tabIndex === 0)).toEqual([start]);
    start.focus();
    const steps: Array<[string, string]> = [
      ["ArrowRight", "2026-05-13"],
      ["ArrowDown", "2026-05-20"],
      ["ArrowLeft", "2026-05-19"],
      ["ArrowUp", "2026-05-12"],
      ["End", "2026-05-16"],
      ["Home", "2026-05-10"],
      ["PageDown", "2026-06-10"],
      ["ArrowDown", "2026-06-17"],
      ["ArrowDown", "2026-06-24"],
      ["ArrowDown", "2026-07-01"],
      ["PageUp", "2026-06-01"],
    ];
    for (const [key, expected] of steps) {
      press(document.activeElement!, key);
      expect([key, (document.activeElement as HTMLElement).dataset.day]).toEqual([key, expected]);
      expect($$(".datepicker-day").filter((b) => b.tabIndex === 0)).toHaveLength(1);
    }
    expect(onSelect).not.toHaveBeenCalled();
    press(document.activeElement!, "Enter");
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(onSelect).toHaveBeenCalledWith(day(6, 1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stays inside the months shown", () => {
    open();
    dayButton("2026-05-03").focus();
    press(document.activeElement!, "ArrowUp");
    expect((document.activeElement as HTMLElement).dataset.day).toBe("2026-05-01");
    dayButton("2027-06-29").focus();
    press(document.activeElement!, "ArrowDown");
    expect((document.activeElement as HTMLElement).dataset.day).toBe("2027-06-30");
  });

  it("closes on Escape from the field or a day, without letting it reach the page", () => {
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    try {
      const { onClose, input } = open();
      press(input, "Escape", { isComposing: true });
      expect(onClose).not.toHaveBeenCalled();
      press(input, "Escape");
      press(dayButton("2026-05-20"), "Escape");
      expect(onClose).toHaveBeenCalledTimes(2);
      expect(pageKeys.mock.calls.filter(([e]) => e.key === "Escape" && !e.isComposing)).toEqual([]);
    } finally {
      window.removeEventListener("keydown", pageKeys);
    }
  });
});

describe("date picker choices", () => {
  it.each([
    ["tomorrow", day(5, 13)],
    ["5/30", day(5, 30)],
    ["木曜", day(5, 14)],
    ["毎週木曜", day(5, 14)], // a repeat without the repeat section gives its next date
    ["３１日", day(5, 31)],
  ])("Enter on %s selects that day and closes", (text, expected) => {
    const { onSelect, onRecur, onClose, input } = open();
    type(input, text);
    expect(onSelect).toHaveBeenCalledWith(expected);
    expect(onRecur).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["毎週木曜", "weekly:THU"],
    ["every weekday", "weekly:MON,TUE,WED,THU,FRI"],
    ["隔週金曜", "weekly/2:FRI"],
  ])("with the repeat section, Enter on %s reports %s", (text, rule) => {
    const { onSelect, onRecur, onClose, input } = open({ withRecur: true });
    expect(input.placeholder).toBe("Type a date or repeat (e.g. every Thursday)");
    type(input, text);
    expect(onRecur).toHaveBeenCalledWith(rule);
    expect(onSelect).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("does nothing for blank or unknown text, or while an input method composes", () => {
    const { onSelect, onRecur, onClose, input } = open({ withRecur: true });
    type(input, "   ");
    type(input, "someday maybe");
    expect(input.value).toBe("someday maybe");
    fireEvent.input(input, { target: { value: "明日" } });
    press(input, "Enter", { isComposing: true });
    press(input, "Enter", { keyCode: 229 });
    expect([onSelect, onRecur, onClose].map((f) => f.mock.calls.length)).toEqual([0, 0, 0]);
  });

  it("closes without a change on Enter over the untouched wording", () => {
    const { onSelect, onRecur, onClose, input } = open({ withRecur: true, recur: "weekly/2:MON,THU" });
    press(input, "Enter");
    expect([onSelect.mock.calls.length, onRecur.mock.calls.length, onClose.mock.calls.length]).toEqual([0, 0, 1]);
  });

  it("reports a quick pick, No date and a clicked day", () => {
    const picked = open();
    fireEvent.click($$(".datepicker-quick-item")[0]);
    expect(picked.onSelect).toHaveBeenLastCalledWith(day(5, 13));
    fireEvent.click($$(".datepicker-quick-item").at(-1)!);
    expect(picked.onSelect).toHaveBeenLastCalledWith(null);
    fireEvent.click(dayButton("2026-05-01")); // past days stay selectable
    expect(picked.onSelect).toHaveBeenLastCalledWith(day(5, 1));
    expect(picked.onClose).toHaveBeenCalledTimes(3);
  });

  it("offers repeat chips for the value's day, marks the current rule and can remove it", () => {
    const { onRecur, onClose } = open({ withRecur: true, value: new Date(2026, 4, 30, 12), recur: "monthly:30" });
    const chips = $$(".datepicker-chip");
    expect(chips.map((c) => c.textContent)).toEqual(["daily", "every Sat", "monthly (day 30)", "yearly (05-30)", "No repeat"]);
    expect(chips.filter((c) => c.getAttribute("aria-pressed") === "true").map((c) => c.textContent)).toEqual(["monthly (day 30)"]);
    fireEvent.click(chips[1]);
    expect(onRecur).toHaveBeenLastCalledWith("weekly:SAT");
    fireEvent.click(chips[4]);
    expect(onRecur).toHaveBeenLastCalledWith("");
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("bases the chips on today without a value, with no 'No repeat' when nothing repeats", () => {
    open({ withRecur: true });
    expect($$(".datepicker-chip").map((c) => c.textContent)).toEqual(["daily", "every Tue", "monthly (day 12)", "yearly (05-12)"]);
  });
});
