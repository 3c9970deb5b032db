import { render } from "@solidjs/testing-library";
import { describe, expect, it, vi } from "vitest";

vi.mock("../main/MainView", () => ({ MainView: () => <div data-view="main" /> }));
vi.mock("../palette/PaletteView", () => ({ PaletteView: () => <div data-view="palette" /> }));

import { Router, placeBeforeColumns, requestOpenInMain, routeFromHash, takePendingOpen } from "./router";

describe("placeBeforeColumns", () => {
  it.each([
    ["the task open when Compare was pressed", "", "#/agent/t1", "proposal-columns", "#/agent/t1"],
    ["the conversation", "", "#/chat/desktop-1", "columns", "#/chat/desktop-1"],
    ["kept from one column view to the other", "#/agent/t1", "#columns", "proposal-columns", "#/agent/t1"],
    ["nothing for a column view opened directly", "", "#palette", "columns", ""],
    ["nothing for a main window without a place", "", "#", "columns", ""],
    ["forgotten once back on the main window", "#/agent/t1", "#proposal-columns", "main", ""],
  ] as const)("%s", (_name, kept, left, next, expected) => {
    expect(placeBeforeColumns(kept, left, next)).toBe(expected);
  });
});

describe("routeFromHash", () => {
  it.each([
    ["", "main"],
    ["#", "main"],
    ["#palette", "palette"],
    ["palette", "palette"],
    ["#columns", "columns"],
    ["#proposal-columns", "proposal-columns"],
    ["#Palette", "main"],
    ["#columns/x", "main"],
    ["#settings", "main"],
  ])("%j → %s", (hash, route) => {
    expect(routeFromHash(hash)).toBe(route);
  });
});

describe("Router", () => {
  const shown = (c: HTMLElement) =>
    c.querySelector("[data-view]")?.getAttribute("data-view") ?? c.querySelector("[data-route]")?.getAttribute("data-route");
  const go = (hash: string) => {
    location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  };

  it("swaps views in place as the fragment changes", async () => {
    location.hash = "#palette";
    const { container } = render(() => <Router />);
    // The palette's and the column views' code loads on demand (the column
    // views' first import takes more than a second on a busy machine).
    const loaded = { timeout: 10_000 };
    await vi.waitFor(() => expect(shown(container)).toBe("palette"), loaded);
    go("columns");
    await vi.waitFor(() => expect(shown(container)).toBe("columns"), loaded);
    go("nowhere");
    expect(shown(container)).toBe("main");
    go("proposal-columns");
    await vi.waitFor(() => expect(shown(container)).toBe("proposal-columns"), loaded);
    go("");
    expect(shown(container)).toBe("main");
  });

  it("hands an item to the main window once and brings it up", () => {
    location.hash = "#columns";
    const { container } = render(() => <Router />);
    requestOpenInMain({ kind: "thread", id: "desktop-1" });
    window.dispatchEvent(new HashChangeEvent("hashchange"));
    expect(shown(container)).toBe("main");
    expect(takePendingOpen()).toEqual({ kind: "thread", id: "desktop-1" });
    expect(takePendingOpen()).toBeNull();
  });
});
