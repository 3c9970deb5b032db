import { cleanup, render, screen } from "@solidjs/testing-library";
import { lazy } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MainArea } from "./MainArea";
import { clearDetail, openSkill, refreshTabData, setTabDirect, switchMemoMode } from "./navigation";
import { callHook, paneIdOf, registerArea, runHook } from "./registry";
import { Sidebar } from "./Sidebar";

const undo: (() => void)[] = [];
afterEach(() => {
  cleanup();
  for (const step of undo.splice(0)) step();
  setTabDirect("chat");
  clearDetail();
});

describe("the area table", () => {
  it("serves a registered area's list, pane, item view and hooks to the frame", async () => {
    const reloadTodos = vi.fn();
    undo.push(
      registerArea({
        name: "sample",
        panes: { todo: { sidebar: () => <p>todo list</p>, main: () => <p>todo pane</p> } },
        details: { skill: (props) => <p>skill {props.detail.kind === "skill" ? props.detail.id : ""}</p> },
        hooks: { reloadTodos, firstProject: () => "p1" },
      }),
    );
    setTabDirect("todo");
    render(() => (
      <>
        <Sidebar />
        <MainArea />
      </>
    ));
    expect(screen.getByText("todo list")).toBeTruthy();
    expect(screen.getByText("todo pane")).toBeTruthy();
    openSkill("s7");
    expect(await screen.findByText("skill s7")).toBeTruthy();

    await refreshTabData();
    expect(reloadTodos).toHaveBeenCalledTimes(1);
    expect(await callHook("firstProject")).toBe("p1");
  });

  it("a tab or item no area provides shows a line, never a blank pane", () => {
    setTabDirect("projects");
    const { container } = render(() => <MainArea />);
    expect(container.querySelector(".empty-pane, .coming-soon")).not.toBeNull();
    openSkill("s1");
    expect(container.querySelector(".coming-soon")?.textContent).not.toBe("");
  });

  it("a view whose code cannot be fetched says so with a way to try again; another tab shows again", async () => {
    const unreachable = lazy(() => Promise.reject(new TypeError("Failed to fetch dynamically imported module")));
    undo.push(registerArea({ name: "away", panes: { todo: { main: unreachable } }, details: { skill: () => <p>skill view</p> } }));
    setTabDirect("todo");
    render(() => <MainArea />);
    expect((await screen.findByRole("alert")).textContent).toMatch(/could not be loaded/);
    expect(screen.getByRole("button", { name: "Try again" })).toBeTruthy();
    openSkill("s2");
    expect(await screen.findByText("skill view")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("refuses a second owner of a slot, and forgets an area that is removed", async () => {
    const remove = registerArea({ name: "first", hooks: { reloadMemos: () => "one" } });
    expect(() => registerArea({ name: "second", hooks: { reloadMemos: () => "two" } })).toThrow(/first and second/);
    expect(await callHook("reloadMemos")).toBe("one");
    remove();
    expect(await callHook("reloadMemos")).toBeUndefined();
    undo.push(registerArea({ name: "second", hooks: { reloadMemos: () => "two" } }));
    expect(await callHook("reloadMemos")).toBe("two");
  });

  it("a failing hook is swallowed, thrown or rejected", async () => {
    undo.push(
      registerArea({
        name: "faulty",
        hooks: {
          reloadDiary: () => {
            throw new Error("down");
          },
          reloadProjects: () => Promise.reject(new Error("down")),
        },
      }),
    );
    expect(runHook("reloadDiary")).toBeUndefined();
    await expect(callHook("reloadProjects")).resolves.toBeUndefined();
  });

  it("the Memos tab has two places: memos and the diary", async () => {
    expect([paneIdOf("memo", "memo"), paneIdOf("memo", "diary"), paneIdOf("todo", "diary")]).toEqual(["memo", "diary", "todo"]);
    undo.push(registerArea({ name: "d", panes: { diary: { main: () => <p>diary pane</p> } } }));
    setTabDirect("memo");
    await switchMemoMode("diary");
    render(() => <MainArea />);
    expect(screen.getByText("diary pane")).toBeTruthy();
    await switchMemoMode("memo");
  });
});
