import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeFetch, reply } from "../../core/api/fakeFetch";
import { firstProject, moveProject, projects, reloadProjects } from "./state";

const list = (...ids: string[]) => ({ projects: ids.map((id) => ({ connection_id: id, label: id.toUpperCase(), summary_stale: false })) });
const ids = () => projects().map((p) => p.connection_id);

afterEach(() => vi.unstubAllGlobals());

describe("project list", () => {
  it("shows a move at once and sends every id in the new order", async () => {
    fakeFetch(reply(200, list("a", "b", "c")));
    await reloadProjects();
    const { calls } = fakeFetch(reply(200, list("c", "a", "b")));
    const moving = moveProject(2, 0);
    expect(ids()).toEqual(["c", "a", "b"]);
    await moving;
    expect(calls).toHaveLength(1);
    expect(calls[0]!.url).toMatch(/\/api\/projects\/reorder$/);
    expect(JSON.parse(String(calls[0]!.init.body))).toEqual({ order: ["c", "a", "b"] });
  });

  it("reloads the gateway's order when a move is refused", async () => {
    fakeFetch(reply(200, list("a", "b", "c")));
    await reloadProjects();
    const { calls } = fakeFetch(reply(500, { error: "nope" }), reply(200, list("a", "b", "c")));
    await moveProject(0, 2);
    expect(calls.map((c) => new URL(c.url).pathname)).toEqual(["/api/projects/reorder", "/api/projects"]);
    expect(ids()).toEqual(["a", "b", "c"]);
  });

  it("sends nothing for a drop on itself and keeps the list when a reload fails", async () => {
    fakeFetch(reply(200, list("a", "b")));
    await reloadProjects();
    const { calls } = fakeFetch(new Error("offline"));
    expect(await moveProject(1, 1)).toBe(false);
    expect(calls).toHaveLength(0);
    await reloadProjects();
    expect(ids()).toEqual(["a", "b"]);
    expect(await firstProject()).toBe("a");
  });
});
