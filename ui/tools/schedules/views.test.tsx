import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { chooseItem, openMenu } from "../../core/kit/menuTesting";
import type { Schedule } from "../../core/api/types";
import { confirmRequest } from "../../core/dialogs/dialogState";
import { SchedulesPanel } from "./views";

const restart = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("../../core/gateway", async (original) => ({
  ...(await original<typeof import("../../core/gateway")>()),
  restartServiceAndReload: restart,
}));

/** A stand-in gateway with a schedule list and the two schedule skills. */
function gateway(initial: Schedule[]) {
  let schedules = structuredClone(initial);
  const skillCalls: Array<[string, unknown]> = [];
  const answers: Array<Record<string, unknown>> = [];
  const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const path = new URL(String(url), "http://gw").pathname;
    if (path === "/api/schedules") return json({ ok: true, schedules });
    const skill = /^\/api\/skill\/(.+)$/.exec(path)?.[1] ?? "";
    const args = JSON.parse(String(init.body)).args;
    skillCalls.push([skill, args]);
    const answer = answers.shift() ?? { ok: true, status: "completed" };
    if (answer.ok !== false && skill === "schedule-edit") {
      schedules = schedules.map((s) => (s.id === args.id ? { ...s, cron: args.cron } : s));
    }
    if (answer.ok !== false && skill === "schedule-remove") schedules = schedules.filter((s) => s.id !== args.id);
    return json(answer);
  });
  return { skillCalls, answerNext: (a: Record<string, unknown>) => answers.push(a) };
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const settle = async () => {
  for (let i = 0; i < 8; i++) await new Promise((done) => setTimeout(done, 0));
};
const card = (id: string) => $(`.schedule-row[data-schedule-id="${id}"]`);

const LIST: Schedule[] = [
  { id: "off", skill: "nightly-backup", cron: "0 1 * * *", enabled: false },
  { id: "diary-daily", skill: "diary-write", cron: "50 23 * * *", enabled: true, description: "Writes the log" },
  { id: "morning", skill: "news", cron: "30 8 * * 1,3,5", enabled: true },
];

async function openEditor(id: string) {
  await openMenu(() => card(id).querySelector<HTMLElement>(".schedule-menu-btn")!);
  chooseItem(card(id).querySelector<HTMLElement>(".schedule-menu-item")!);
  await settle();
}

afterEach(() => {
  cleanup();
  confirmRequest()?.answer(false);
  vi.unstubAllGlobals();
  restart.mockClear();
});

describe("schedules panel", () => {
  it("lists enabled schedules by time, in words, and opens a card's skill", async () => {
    gateway(LIST);
    const opened: string[] = [];
    render(() => <SchedulesPanel onOpenSkill={(id) => opened.push(id)} onBack={() => {}} />);
    await settle();
    expect($$(".schedule-row").map((r) => r.dataset.scheduleId)).toEqual(["morning", "diary-daily", "off"]);
    expect(card("morning").querySelector(".schedule-when")!.textContent).toBe("Every Mon, Wed, Fri at 08:30");
    expect(card("off").classList.contains("schedule-card-disabled")).toBe(true);
    expect(card("off").textContent).toContain("Disabled");
    fireEvent.click(card("diary-daily").querySelector(".schedule-main")!);
    expect(opened).toEqual(["diary-write"]);
  });

  it("edits to weekly, previews, saves and offers the restart", async () => {
    const gw = gateway(LIST);
    render(() => <SchedulesPanel onOpenSkill={() => {}} onBack={() => {}} />);
    await settle();
    await openEditor("diary-daily");
    expect($(".schedule-freq-tab.active").textContent).toBe("Daily");
    fireEvent.click($$(".schedule-freq-tab")[1]);
    // Weekly starts from Monday; add Friday, then take Monday away.
    fireEvent.click($$(".schedule-day")[5]);
    expect($(".schedule-preview").textContent).toBe("Runs: Every Mon, Fri at 23:50");
    fireEvent.click($$(".schedule-day")[1]);
    fireEvent.click($(".schedule-save"));
    await settle();
    expect(gw.skillCalls).toEqual([["schedule-edit", { id: "diary-daily", cron: "50 23 * * 5" }]]);
    expect(confirmRequest()?.message).toContain("Restart now to apply");
    confirmRequest()!.answer(true);
    await settle();
    expect(restart).toHaveBeenCalledTimes(1);
    expect($$(".schedule-editor")).toHaveLength(0);
    expect(card("diary-daily").querySelector(".schedule-when")!.textContent).toBe("Every Fri at 23:50");
  });

  it("refuses a bad custom expression before the gateway, and shows the gateway's refusal", async () => {
    const gw = gateway(LIST);
    render(() => <SchedulesPanel onOpenSkill={() => {}} onBack={() => {}} />);
    await settle();
    await openEditor("morning");
    fireEvent.click($$(".schedule-freq-tab")[3]);
    const input = $<HTMLInputElement>(".schedule-cron-input");
    expect(input.value).toBe("30 8 * * 1,3,5");
    fireEvent.input(input, { target: { value: "0 25 * * *" } });
    expect($(".schedule-problem").textContent).toBe("Hour “25”: out of range (0–23)");
    expect($(".schedule-preview").textContent).toBe("Runs: 0 25 * * *");
    expect($<HTMLButtonElement>(".schedule-save").disabled).toBe(true);
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect(gw.skillCalls).toEqual([]);

    fireEvent.input(input, { target: { value: "*/10 * * * *" } });
    gw.answerNext({ ok: false, status: "error", error: "the gateway said no" });
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect(confirmRequest()?.message).toBe("the gateway said no");
    confirmRequest()!.answer(true);
    await settle();
    expect($$(".schedule-editor")).toHaveLength(1);
    expect(restart).not.toHaveBeenCalled();
  });

  it("deletes after asking", async () => {
    const gw = gateway(LIST);
    render(() => <SchedulesPanel onOpenSkill={() => {}} onBack={() => {}} />);
    await settle();
    await openMenu(() => card("off").querySelector<HTMLElement>(".schedule-menu-btn")!);
    chooseItem(card("off").querySelectorAll<HTMLElement>(".schedule-menu-item")[1]!);
    await settle();
    expect(confirmRequest()?.message).toBe("Delete this schedule?");
    confirmRequest()!.answer(true);
    await settle();
    expect(gw.skillCalls).toEqual([["schedule-remove", { id: "off" }]]);
    confirmRequest()!.answer(false); // no restart now
    await settle();
    expect($$(".schedule-row").map((r) => r.dataset.scheduleId)).toEqual(["morning", "diary-daily"]);
  });
});
