import { cleanup, fireEvent, render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ProjectDetail } from "../../core/api/types";
import { ProjectView } from "./views";

vi.mock("../../main/frame/facade", () => ({}));

function detail(over: Partial<ProjectDetail>): ProjectDetail {
  return {
    label: "Shop",
    path: "/src/shop",
    updated_at: "",
    summary_stale: false,
    capsule: "",
    summary: null,
    timeline: [],
    todos: [],
    jobs: [],
    tasks: [],
    commits: [],
    sources: [],
    memory: { items: [], topics: [] },
    ...over,
  };
}

/** Serves one project; summary requests wait until released. */
function serve(project: ProjectDetail, id: string) {
  const calls: string[] = [];
  let release: () => void = () => {};
  const held = new Promise<void>((done) => (release = done));
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const path = new URL(url).pathname;
      calls.push(`${init.method ?? "GET"} ${path}`);
      if (path === `/api/projects/${id}/summary`) {
        await held;
        return new Response(JSON.stringify({ project: { ...project, summary: { overview: "Fresh summary", recent_flow: [] } } }));
      }
      return new Response(JSON.stringify({ project }));
    }),
  );
  return { calls, release };
}

async function show(id: string, project: ProjectDetail) {
  const gw = serve(project, id);
  const opened: Array<[string, string]> = [];
  const view = render(() => <ProjectView connectionId={id} onOpenRef={(type, ref) => opened.push([type, ref])} onOpenPath={() => {}} />);
  await view.findByText(project.label, { selector: "h2" });
  return { ...view, gw, opened };
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("project view", () => {
  it("shows the capsule with the no-summary hint, and opens only timeline items it can", async () => {
    const { container, opened } = await show(
      "p1",
      detail({
        capsule: "A small online shop.",
        timeline: [
          { kind: "runner_job", title: "A run", at: "", ref_type: "runner_job", ref_id: "j1" },
          { kind: "agent_task", title: "A task", at: "", ref_type: "agentTask", ref_id: "t1" },
        ],
      }),
    );
    expect(container.querySelector(".project-capsule")?.textContent).toBe("A small online shop.");
    expect(container.querySelector(".project-hint")?.textContent).toBe("No summary yet. Press Regenerate to create one.");
    const items = [...container.querySelectorAll(".project-timeline-item")];
    expect(items.map((item) => item.classList.contains("clickable"))).toEqual([false, true]);
    expect(items[0]!.querySelector("button")).toBeNull();
    fireEvent.click(items[1]!.querySelector("button")!);
    expect(opened).toEqual([["agentTask", "t1"]]);
  });

  it("names runs on the work tab and remembers the tab", async () => {
    const { container, getByRole } = await show(
      "p2",
      detail({
        jobs: [
          { task_id: "gone", status: "failed", provider: "codex", model: "gpt-5.4", project_path: "", prompt: "", command: "codex exec\n--x", exit_code: 1, created_at: "", started_at: "", ended_at: "" },
        ],
        commits: [{ hash: "abc1234", subject: "Add cart", date: "" }],
      }),
    );
    fireEvent.click(getByRole("tab", { name: "Work" }));
    expect(container.querySelector(".project-run .project-item-title")?.textContent).toBe("Untitled run");
    expect(container.querySelector(".project-run .project-item-detail")?.textContent).toBe("codex exec");
    expect(container.querySelector(".project-run .project-item-meta")?.textContent).toBe("Codex · gpt-5.4 · exit 1");
    expect(container.querySelector(".project-run-status-failed")?.textContent).toBe("Failed");
    expect(container.querySelector(".project-commit")?.textContent).toContain("Add cart");
    cleanup();
    const again = await show("p2", detail({}));
    expect(again.getByRole("tab", { name: "Work" }).getAttribute("aria-selected")).toBe("true");
  });

  it("sends one summary request when Regenerate is pressed twice, and shows what it returns", async () => {
    const { container, findByText, gw } = await show("p3", detail({}));
    const button = container.querySelector(".project-regenerate") as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    expect(button.disabled).toBe(true);
    expect(button.textContent).toBe("Summarizing…");
    gw.release();
    await findByText("Fresh summary");
    expect(gw.calls.filter((c) => c.startsWith("POST"))).toEqual(["POST /api/projects/p3/summary"]);
    expect(button.disabled).toBe(false);
  });
});
