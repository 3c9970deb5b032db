import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chooseItem, openMenu } from "../../core/kit/menuTesting";
import type { Skill, SkillRun, SkillTemplate } from "../../core/api/types";
import { confirmRequest } from "../../core/dialogs/dialogState";
import { provideFrameHooks } from "../../main/frame/registry";
import { resetSkillsStateForTest } from "./state";
import { SkillDetail, SkillsSection, TemplateDetail } from "./views";

const restart = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("../../core/gateway", async (original) => ({
  ...(await original<typeof import("../../core/gateway")>()),
  restartServiceAndReload: restart,
}));

interface Call {
  method: string;
  path: string;
  body: unknown;
}

/** A stand-in gateway answering by route; `routes` entries may be replaced per test. */
function gateway(routes: Record<string, (body: unknown) => unknown>) {
  const calls: Call[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit = {}) => {
    const path = new URL(String(url), "http://gw").pathname;
    const method = init.method ?? "GET";
    const body = init.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ method, path, body });
    const route = routes[`${method} ${path}`];
    if (!route) return new Response(JSON.stringify({ ok: false, error: "not here" }), { status: 404 });
    const answer = route(body);
    // The gateway answers a refused request with an error status.
    const status = (answer as { ok?: unknown }).ok === false && !`${method} ${path}`.startsWith("POST /api/skill/") ? 500 : 200;
    return new Response(JSON.stringify(answer), { status });
  });
  return { calls, posts: () => calls.filter((c) => c.method !== "GET") };
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const settle = async () => {
  for (let i = 0; i < 12; i++) await new Promise((done) => setTimeout(done, 0));
};

const tpl = (id: string, flags: Partial<SkillTemplate> = {}): SkillTemplate => ({
  id,
  name: id,
  runtime: "script",
  installed: false,
  local_modified: false,
  update_available: false,
  conflict: false,
  missing_env: false,
  ...flags,
});

const pageRoutes = (templates: SkillTemplate[], skills: Skill[] = []) => ({
  "GET /api/skills": () => ({ ok: true, skills }),
  "GET /api/schedules": () => ({ ok: true, schedules: [] }),
  "GET /api/skill-templates": () => ({ ok: true, templates }),
});

beforeEach(() => resetSkillsStateForTest());
afterEach(() => {
  cleanup();
  confirmRequest()?.answer(false);
  vi.unstubAllGlobals();
  restart.mockClear();
});

describe("skills page", () => {
  it("lists skills by kind and templates without group headings when one group is present", async () => {
    gateway(
      pageRoutes(
        [tpl("todo-a", { installed: true, missing_env: true }), tpl("todo-b")],
        [
          { id: "diary-write", name: "Diary", enabled: true, builtin: true },
          { id: "mine", name: "Mine", enabled: false, has_view: true },
        ],
      ),
    );
    render(() => <SkillsSection />);
    await settle();
    expect($$(".skills-block").map((b) => b.dataset.block)).toEqual(["custom", "builtin", "templates"]);
    const mine = $('.skill-card[data-skill="mine"]');
    expect(mine.classList.contains("is-disabled")).toBe(true);
    expect(mine.textContent).toContain("Disabled");
    expect(mine.textContent).toContain("Dashboard");
    expect($$(".template-group-title")).toHaveLength(0);
    const needsSetup = $('.template-card[data-template="todo-a"] .template-status');
    expect([needsSetup.textContent, needsSetup.classList.contains("warn")]).toEqual(["Needs setup", true]);
    expect($('.template-card[data-template="todo-a"] .template-action')).toBeNull();
  });

  it("imports a template, reloads the lists and says so", async () => {
    let templates = [tpl("memo-inbox")];
    const gw = gateway({
      ...pageRoutes([]),
      "GET /api/skill-templates": () => ({ ok: true, templates }),
      "POST /api/skill-templates/memo-inbox/import": () => {
        templates = [tpl("memo-inbox", { installed: true })];
        return { ok: true };
      },
    });
    render(() => <SkillsSection />);
    await settle();
    fireEvent.click($(".template-action"));
    await settle();
    expect(gw.posts().map((c) => c.path)).toEqual(["/api/skill-templates/memo-inbox/import"]);
    expect($(".skills-feedback").textContent).toBe("Imported");
    expect($(".template-status").textContent).toBe("Installed");
  });

  it("keeps every card in its place after an import, with the imported one focused", async () => {
    let templates = [tpl("memo-a", { installed: true }), tpl("memo-b")];
    let skills: Skill[] = [{ id: "memo-a", name: "memo-a" } as Skill];
    gateway({
      "GET /api/skills": () => ({ ok: true, skills }),
      "GET /api/schedules": () => ({ ok: true, schedules: [] }),
      "GET /api/skill-templates": () => ({ ok: true, templates }),
      "POST /api/skill-templates/memo-b/import": () => {
        templates = templates.map((t) => ({ ...t, installed: true }));
        skills = [{ id: "memo-b", name: "memo-b" } as Skill, ...skills];
        return { ok: true };
      },
    });
    render(() => <SkillsSection />);
    await settle();
    const order = (selector: string, key: string) => $$(selector).map((el) => el.dataset[key]);
    expect(order(".template-card", "template")).toEqual(["memo-b", "memo-a"]);
    fireEvent.click($('.template-card[data-template="memo-b"] .template-action'));
    await settle();
    expect($(".skills-feedback").textContent).toBe("Imported");
    expect(order(".template-card", "template")).toEqual(["memo-b", "memo-a"]);
    expect(order(".skill-card", "skill")).toEqual(["memo-a", "memo-b"]);
    expect(document.activeElement?.closest(".template-card")?.getAttribute("data-template")).toBe("memo-b");
  });

  it("asks before replacing local edits: no sends nothing, yes sends force", async () => {
    const gw = gateway({
      ...pageRoutes([tpl("todo-x", { installed: true, local_modified: true, update_available: true })]),
      "POST /api/skills/todo-x/template-update": () => ({ ok: true, result: { ok: true } }),
    });
    render(() => <SkillsSection />);
    await settle();
    expect($(".template-status").textContent).toBe("Edited · update");
    fireEvent.click($(".template-action"));
    await settle();
    confirmRequest()!.answer(false);
    await settle();
    expect(gw.posts()).toEqual([]);
    fireEvent.click($(".template-action"));
    await settle();
    confirmRequest()!.answer(true);
    await settle();
    expect(gw.posts()).toEqual([{ method: "POST", path: "/api/skills/todo-x/template-update", body: { force: true } }]);
    expect($(".skills-feedback").textContent).toBe("Updated");
  });

  it("shows a failed import as an error and keeps the lists", async () => {
    gateway({
      ...pageRoutes([tpl("memo-inbox")]),
      "POST /api/skill-templates/memo-inbox/import": () => ({ ok: false, error: "disk full" }),
    });
    render(() => <SkillsSection />);
    await settle();
    fireEvent.click($(".template-action"));
    await settle();
    expect($(".skills-feedback").textContent).toBe("disk full");
    expect($(".skills-feedback").classList.contains("error")).toBe(true);
    expect($(".template-action").textContent).toBe("Import");
  });
});

describe("template detail", () => {
  it("sends only filled keys, trimmed, and never with blank input", async () => {
    let set = false;
    const gw = gateway({
      ...pageRoutes([tpl("news-digest", { installed: true, missing_env: true })]),
      "GET /api/skill-templates/news-digest": () => ({
        ok: true,
        skill: { id: "news-digest", name: "News digest", enabled: true, runtime: "script" },
        env: [
          { name: "NEWS_API_KEY", optional: false, set, description: "Key" },
          { name: "NEWS_TOPICS", optional: true, set: false },
        ],
      }),
      "POST /api/env-keys": () => {
        set = true;
        return { ok: true, updated: ["NEWS_API_KEY"] };
      },
    });
    render(() => <TemplateDetail detail={{ kind: "template", id: "news-digest" }} />);
    await settle();
    // optional settings start closed
    expect($$(".template-env").map((r) => r.dataset.env)).toEqual(["NEWS_API_KEY"]);
    const input = $<HTMLInputElement>(".template-env-input");
    expect([input.type, input.getAttribute("spellcheck"), input.placeholder]).toEqual(["password", "false", "Enter value"]);
    fireEvent.input(input, { target: { value: "   " } });
    expect($<HTMLButtonElement>(".template-env-save").disabled).toBe(true);
    fireEvent.input(input, { target: { value: "  k-123 " } });
    fireEvent.click($(".template-env-save"));
    await settle();
    expect(gw.posts()).toEqual([{ method: "POST", path: "/api/env-keys", body: { values: { NEWS_API_KEY: "k-123" } } }]);
    expect($<HTMLInputElement>(".template-env-input").value).toBe("");
    expect($(".template-env-status").textContent).toBe("Set");
    expect($(".template-env-message").textContent).toBe("Saved");
  });

  it("shows the conflict hint for a template whose id a custom skill holds", async () => {
    gateway({
      ...pageRoutes([tpl("memo-inbox", { conflict: true })]),
      "GET /api/skill-templates/memo-inbox": () => ({ ok: true, skill: { id: "memo-inbox", name: "Inbox", enabled: true }, env: [] }),
    });
    render(() => (
      <>
        <SkillsSection />
        <TemplateDetail detail={{ kind: "template", id: "memo-inbox" }} />
      </>
    ));
    await settle();
    expect($(".template-card .template-action")).toBeNull();
    expect($(".template-conflict-hint").textContent).toBe("A custom skill already uses this id.");
  });
});

describe("skill detail", () => {
  const runs = (n: number): SkillRun[] =>
    Array.from({ length: n }, (_, i) => ({ status: i === 0 ? "error" : "ok", finished_at: `2026-01-0${i + 1}T08:00:00Z`, summary: `run ${i + 1}` }));

  const skillRoutes = (skill: Partial<Skill> & { id: string }, runList: SkillRun[] = []) => ({
    ...pageRoutes([]),
    [`GET /api/skills/${skill.id}`]: () => ({ ok: true, skill: { name: skill.id, enabled: true, ...skill }, outputs: [] }),
    [`GET /api/skills/${skill.id}/runs`]: () => ({ ok: true, runs: runList }),
  });

  it("offers neither switch nor delete for a skill the app needs", async () => {
    gateway(skillRoutes({ id: "diary-write", builtin: true, can_disable: false, can_delete: false }));
    render(() => <SkillDetail detail={{ kind: "skill", id: "diary-write" }} />);
    await settle();
    expect($(".skill-detail-title").textContent).toBe("diary-write");
    expect($(".skill-toggle-btn")).toBeNull();
    expect($(".skill-menu")).toBeNull();
  });

  it("pages runs newest first: three, then Show more with the rest", async () => {
    gateway(skillRoutes({ id: "mine" }, runs(5)));
    render(() => <SkillDetail detail={{ kind: "skill", id: "mine" }} />);
    await settle();
    expect($$(".skill-run-summary").map((e) => e.textContent)).toEqual(["run 5", "run 4", "run 3"]);
    expect($(".skill-show-more").textContent).toBe("Show more (2)");
    fireEvent.click($(".skill-show-more"));
    expect($$(".skill-run")).toHaveLength(5);
    expect($(".skill-show-more")).toBeNull();
    expect($$(".skill-run-status-error")).toHaveLength(1);
  });

  it("runs a skill from its page and shows each run's message, a failure's reason included", async () => {
    let list: SkillRun[] = [];
    const gw = gateway({
      ...pageRoutes([]),
      "GET /api/skills/mine": () => ({ ok: true, skill: { id: "mine", name: "Mine", enabled: true, builtin: false }, outputs: [] }),
      "GET /api/skills/mine/runs": () => ({ ok: true, runs: list }),
      "POST /api/skill/mine": () => {
        list = [{ status: "error", ok: false, finished_at: "2026-01-02T08:00:00Z", error: "OPENAI_API_KEY is not set", summary: "" }];
        return { ok: false, status: "error", error: "OPENAI_API_KEY is not set" };
      },
    });
    render(() => <SkillDetail detail={{ kind: "skill", id: "mine" }} />);
    await settle();
    fireEvent.click($(".skill-run-btn"));
    await settle();
    expect(gw.posts()[0]).toEqual({ method: "POST", path: "/api/skill/mine", body: { args: {} } });
    expect($(".skill-error").textContent).toBe("OPENAI_API_KEY is not set");
    expect($$(".skill-run-summary").map((e) => e.textContent)).toEqual(["OPENAI_API_KEY is not set"]);
  });

  it("disables a skill, offers the restart it asks for, and shows a refusal in the error line", async () => {
    let answer: Record<string, unknown> = { ok: true, status: "completed", data: { requires_restart: true } };
    const gw = gateway({ ...skillRoutes({ id: "mine" }), "POST /api/skill/skills-disable": () => answer, "POST /api/skill/skills-enable": () => ({ ok: true, data: { requires_restart: true } }) });
    render(() => <SkillDetail detail={{ kind: "skill", id: "mine" }} />);
    await settle();
    fireEvent.click($(".skill-toggle-btn"));
    await settle();
    expect(gw.posts()[0]).toEqual({ method: "POST", path: "/api/skill/skills-disable", body: { args: { id: "mine" } } });
    expect($(".skill-toggle-btn").textContent).toBe("Enable");
    confirmRequest()!.answer(true);
    await settle();
    expect(restart).toHaveBeenCalledTimes(1);
    // enabling never offers a restart
    fireEvent.click($(".skill-toggle-btn"));
    await settle();
    expect(confirmRequest()).toBeNull();
    answer = { ok: true, status: "error", error: "needed by the app" };
    fireEvent.click($(".skill-toggle-btn"));
    await settle();
    expect($(".skill-error").textContent).toBe("needed by the app");
    expect($(".skill-toggle-btn").textContent).toBe("Disable");
  });

  it("deletes a custom skill after asking, and shows a refusal instead", async () => {
    let refuse = true;
    const gw = gateway({
      ...skillRoutes({ id: "mine", builtin: false, can_delete: true }),
      "DELETE /api/skills/mine": () => (refuse ? { ok: false, error: "folder busy" } : { ok: true }),
    });
    render(() => <SkillDetail detail={{ kind: "skill", id: "mine" }} />);
    await settle();
    await openMenu(() => $(".skill-menu"));
    chooseItem($(".skill-menu-delete"));
    await settle();
    expect(confirmRequest()!.message).toBe("Delete this skill?");
    confirmRequest()!.answer(true);
    await settle();
    expect($(".skill-error").textContent).toBe("folder busy");
    refuse = false;
    await openMenu(() => $(".skill-menu"));
    chooseItem($(".skill-menu-delete"));
    await settle();
    confirmRequest()!.answer(true);
    await settle();
    expect(gw.calls.filter((c) => c.method === "DELETE")).toHaveLength(2);
  });

  it("hands a comment to a new conversation with Enter, not while composing, and clears the box", async () => {
    gateway(skillRoutes({ id: "mine" }));
    const sent: string[] = [];
    const stop = provideFrameHooks({ sendSkillComment: (text: string) => void sent.push(text) });
    try {
      render(() => <SkillDetail detail={{ kind: "skill", id: "mine" }} />);
      await settle();
      const box = $<HTMLTextAreaElement>(".skill-comment-input");
      fireEvent.input(box, { target: { value: "  " } });
      expect($<HTMLButtonElement>(".skill-comment-send").disabled).toBe(true);
      fireEvent.input(box, { target: { value: "add the weather" } });
      fireEvent.keyDown(box, { key: "Enter", isComposing: true });
      expect(sent).toEqual([]);
      fireEvent.keyDown(box, { key: "Enter" });
      expect(sent).toEqual(["About skill `mine`: add the weather"]);
      expect(box.value).toBe("");
    } finally {
      stop();
    }
  });

  it("hands the dashboard to a scripts-only frame with the no-network policy", async () => {
    gateway({
      ...skillRoutes({ id: "diary-mood", has_view: true, view: { title: "Mood" } }),
      "GET /api/skills/diary-mood/view": () => ({ ok: true, view: { html: "<html><head></head><body>mood</body></html>" } }),
    });
    render(() => <SkillDetail detail={{ kind: "skill", id: "diary-mood" }} />);
    await settle();
    fireEvent.click($(".skill-dashboard-btn"));
    await settle();
    const frame = $<HTMLIFrameElement>("iframe.skill-view-frame");
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts");
    // The page goes in through the frame document's message channel, never as srcdoc.
    expect(frame.getAttribute("src")).toBe("artifact.html");
    expect(frame.getAttribute("srcdoc")).toBeNull();
    const post = vi.spyOn(frame.contentWindow!, "postMessage").mockImplementation(() => {});
    fireEvent.load(frame);
    const [sent, target] = post.mock.calls[0]!;
    expect(sent).toContain("default-src 'none'");
    expect(sent).toContain("<body>mood</body>");
    expect(target).toBe("*");
    // A press beside the dialog closes it (presses count from the moment after it opened).
    await new Promise((done) => setTimeout(done, 0));
    fireEvent.pointerDown(document.querySelector(".kit-dialog-backdrop")!);
    expect(document.querySelector(".skill-view-modal")).toBeNull();
  });
});
