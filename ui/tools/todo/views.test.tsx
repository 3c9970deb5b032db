import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AgentTask, Connection, Todo } from "../../core/api/types";
import { chooseItem, openMenu } from "../../core/kit/menuTesting";
import { agentStore } from "../../core/stores/agentStore";
import { todoState } from "./state";
import { TodoPane, TodoSidebar } from "./views";

// Wednesday 9 December 2026, 10:00 local time.
const NOW = new Date(2026, 11, 9, 10, 0);
const at = (day: number, h = 12, m = 0) => new Date(2026, 11, day, h, m).toISOString();

interface Call {
  method: string;
  path: string;
  body: any;
}

/** A stand-in gateway: the to-do list, the skills it understands and the calls it saw. */
function gateway(initial: Todo[]) {
  let items = structuredClone(initial);
  const calls: Call[] = [];
  const skillAnswers: Array<Record<string, unknown>> = [];
  const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const path = new URL(String(url), "http://gw").pathname;
    const method = init.method ?? "GET";
    const body = init.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ method, path, body });
    if (path === "/api/todos" && method === "GET") return json({ items });
    const skill = /^\/api\/skill\/(.+)$/.exec(path)?.[1];
    if (skill) {
      const answer = skillAnswers.shift() ?? { ok: true };
      if (answer.ok !== false) {
        const args = body.args;
        if (skill === "todo-done") items = items.map((t) => (t.id === args.id ? { ...t, status: "done" } : t));
        if (skill === "todo-edit") items = items.map((t) => (t.id === args.id ? { ...t, ...args } : t));
      }
      return json(answer);
    }
    if (/agent-task$/.test(path)) {
      return json({ ok: true, task: { id: "new-task", status: "queued", source: {} }, item: items[0], created: true });
    }
    return json({ ok: false, error: "unexpected" }, 404);
  });
  const skillCalls = () => calls.filter((c) => c.path.startsWith("/api/skill/")).map((c) => [c.path.slice(11), c.body.args]);
  return { calls, skillCalls, refuseNext: (error: string) => skillAnswers.push({ ok: false, error }) };
}

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const row = (id: string) => $(`.todo-row[data-todo-id="${id}"]`)!;
const settle = async () => {
  for (let i = 0; i < 6; i++) await new Promise((done) => setTimeout(done, 0));
};
const texts = (selector: string) => $$(selector).map((el) => el.textContent?.trim());

const LIST: Todo[] = [
  { id: "late", text: "Pay rent", status: "open", due: at(7) },
  { id: "noon", text: "Water plants", status: "open", due: at(9) },
  { id: "timed", text: "Standup", status: "open", due: at(9, 9, 30), recur: "weekly:MON,TUE,WED,THU,FRI" },
  { id: "later", text: "Dentist", status: "open", due: at(11, 12, 30), note: "bring card" },
  { id: "free", text: "Read a book", status: "open" },
  { id: "old", text: "Old thing", status: "done" },
];

async function show(list: Todo[] = LIST, extra: { tasks?: AgentTask[]; connections?: Connection[] } = {}) {
  const gw = gateway(list);
  vi.spyOn(agentStore, "tasks").mockReturnValue(extra.tasks ?? []);
  vi.spyOn(agentStore, "connections").mockReturnValue(extra.connections ?? []);
  todoState.setFilter("upcoming");
  todoState.setItems([]);
  await todoState.reload();
  render(() => (
    <>
      <TodoSidebar />
      <TodoPane />
    </>
  ));
  return gw;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("to-do tab", () => {
  it("says when a repeating to-do was moved off its repeat's days", async () => {
    await show([
      { id: "moved", text: "Team review", status: "open", due: at(10), recur: "weekly:MON" },
      { id: "kept", text: "Standup", status: "open", due: at(9), recur: "weekly:MON,TUE,WED,THU,FRI" },
    ]);
    expect(row("moved").querySelector(".todo-row-recur-off")?.textContent).toBe("Not on a repeat day");
    expect(row("kept").querySelector(".todo-row-recur-off")).toBeNull();
  });

  it("counts the filters and groups the Scheduled list", async () => {
    await show();
    expect(texts(".todo-nav")).toEqual(["Scheduled4", "No date1", "Done1"]);
    expect(texts(".todo-section-header")).toEqual(["Overdue", "Dec 9 (Wed)", "Dec 11 (Fri)"]);
    expect(texts(".todo-list:not(.todo-list-off) .todo-row-title")).toEqual(["Pay rent", "Standup", "Water plants", "Dentist"]);
    expect(row("late").querySelector(".todo-row-due")!.classList.contains("overdue")).toBe(true);
    expect(texts(".todo-list:not(.todo-list-off) .todo-row-due")).toEqual(["Dec 7", "Dec 9 9:30", "Dec 9", "Dec 11 12:30"]);
    expect(row("timed").querySelector(".todo-row-recur")!.textContent).toBe("weekdays");
    expect($$(".todo-date-add")).toHaveLength(2);

    fireEvent.click($$(".todo-nav")[2]);
    expect($(".todo-title")!.textContent).toBe("Done");
    expect($(".todo-composer")).toBeNull();
    expect(texts(".todo-list:not(.todo-list-off) .todo-row-title")).toEqual(["Old thing"]);
    expect(row("old").classList.contains("done")).toBe(true);
    expect(row("old").querySelector(".todo-check")!.textContent).toBe("✓");
  });

  it("completes and reopens through the skills, then shows the gateway's list", async () => {
    const gw = await show();
    fireEvent.click(row("noon").querySelector(".todo-check")!);
    await settle();
    expect(texts(".todo-nav")).toEqual(["Scheduled3", "No date1", "Done2"]);
    fireEvent.click($$(".todo-nav")[2]);
    fireEvent.click(row("noon").querySelector(".todo-check")!);
    await settle();
    expect(gw.skillCalls()).toEqual([
      ["todo-done", { id: "noon" }],
      ["todo-edit", { id: "noon", status: "open" }],
    ]);
  });

  it("keeps an inline edit open with the reason when it is refused", async () => {
    const gw = await show();
    gw.refuseNext("locked");
    fireEvent.click(row("noon").querySelector(".todo-row-title")!);
    const input = $<HTMLInputElement>(".todo-row-title-input")!;
    fireEvent.input(input, { target: { value: "Water all plants" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect($<HTMLInputElement>(".todo-row-title-input")!.value).toBe("Water all plants");
    expect(row("noon").querySelector(".todo-error")!.textContent).toContain("locked");
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect($(".todo-row-title-input")).toBeNull();
    expect(row("noon").querySelector(".todo-row-title")!.textContent).toBe("Water all plants");
    // A blank text cancels without a call.
    fireEvent.click(row("noon").querySelector(".todo-row-title")!);
    fireEvent.input($(".todo-row-title-input")!, { target: { value: "  " } });
    fireEvent.keyDown($(".todo-row-title-input")!, { key: "Enter" });
    await settle();
    expect(gw.skillCalls()).toHaveLength(2);
  });

  it("adds under a day from its own composer, keeping the text until accepted", async () => {
    const gw = await show();
    fireEvent.click($$(".todo-date-add")[1]);
    await new Promise((done) => requestAnimationFrame(() => done(null)));
    const input = $<HTMLInputElement>(".todo-day-composer-input")!;
    expect(document.activeElement).toBe(input);
    gw.refuseNext("busy");
    fireEvent.input(input, { target: { value: " Pack bag " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect($<HTMLInputElement>(".todo-day-composer-input")!.value).toBe(" Pack bag ");
    expect($(".todo-day-composer .todo-error")!.textContent).toContain("busy");
    fireEvent.click($(".todo-day-composer .kit-btn-primary")!);
    await settle();
    expect(gw.skillCalls()).toEqual([
      ["todo-add", { text: "Pack bag", due: at(11) }],
      ["todo-add", { text: "Pack bag", due: at(11) }],
    ]);
    expect($(".todo-day-composer")).toBeNull();
  });

  it("saves a note only when it changed beyond blanks", async () => {
    const gw = await show();
    fireEvent.click(row("later").querySelector(".todo-row-note")!);
    const area = $<HTMLTextAreaElement>(".todo-row-note-input")!;
    fireEvent.input(area, { target: { value: "  bring card \n" } });
    fireEvent.keyDown(area, { key: "Enter", ctrlKey: true });
    await settle();
    expect(gw.skillCalls()).toEqual([]);
    expect($(".todo-row-note-input")).toBeNull();
  });

  it("moves a timed to-do to noon of the day picked from its chip", async () => {
    const gw = await show();
    const chip = row("later").querySelector<HTMLElement>(".todo-row-due")!;
    fireEvent.click(chip);
    expect($(".datepicker-popover .datepicker")).not.toBeNull();
    // The chip toggles its picker.
    fireEvent.click(chip);
    await settle();
    expect($(".datepicker")).toBeNull();
    fireEvent.click(chip);
    const picker = $(".datepicker-popover .datepicker")!;
    expect(picker).not.toBeNull();
    fireEvent.click(picker.querySelector('[data-day="2026-12-15"]')!);
    await settle();
    expect(gw.skillCalls()).toEqual([["todo-edit", { id: "later", due: at(15) }]]);
    expect($(".datepicker")).toBeNull();
  });

  it("offers no project item without projects, and hands over again after a rejected task", async () => {
    const rejected = { id: "t-old", status: "rejected", source: { todo_id: "free" } } as AgentTask;
    const gw = await show(LIST, { tasks: [rejected] });
    fireEvent.click($$(".todo-nav")[1]);
    await openMenu(() => row("free").querySelector<HTMLElement>(".todo-row-menu-btn")!);
    expect(texts(".todo-menu [role=menuitem]")).toEqual(["Add note", "Attach file", "Send to Agent", "Delete"]);
    chooseItem($$(".todo-menu [role=menuitem]")[2]!);
    await waitFor(() => expect(gw.calls.some((c) => c.method === "POST" && c.path === "/api/todos/free/agent-task")).toBe(true));
  });

  it("unlinks a project from the menu's project sub-menu, which names the linked one", async () => {
    const linked: Todo = { id: "free", text: "Read a book", status: "open", project_connection_id: "c-garden", project_label: "Garden" };
    const gw = await show([linked]);
    fireEvent.click($$(".todo-nav")[1]);
    await openMenu(() => row("free").querySelector<HTMLElement>(".todo-row-menu-btn")!);
    const sub = $(".todo-menu-project")!;
    expect(sub.querySelector(".kit-menu-hint")!.textContent).toBe("Garden");
    sub.focus();
    fireEvent.keyDown(sub, { key: "ArrowRight" });
    await waitFor(() => expect($$("[role=menuitemradio]")).toHaveLength(1));
    const [none] = $$("[role=menuitemradio]");
    expect([none!.textContent, none!.getAttribute("aria-checked")]).toEqual(["No project", "false"]);
    chooseItem(none!);
    await waitFor(() => expect(gw.calls.find((c) => c.path === "/api/todos/free/project-link")?.body).toEqual({ project_connection_id: null }));
  });
});
