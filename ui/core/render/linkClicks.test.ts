import { beforeEach, describe, expect, it, vi } from "vitest";

const gateway = vi.hoisted(() => ({ desktop: false, openExternalUrl: vi.fn(async (_url: string) => {}) }));
vi.mock("../gateway", () => ({ isDesktop: () => gateway.desktop, openExternalUrl: gateway.openExternalUrl }));

import { handleRenderedLinkClick, renderedLinkAt } from "./linkClicks";

function clickOn(html: string, selector: string) {
  const box = document.createElement("div");
  box.innerHTML = html;
  const event = new MouseEvent("click", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "target", { value: box.querySelector(selector) });
  return event;
}

beforeEach(() => {
  gateway.desktop = false;
  gateway.openExternalUrl.mockClear();
});

describe("renderedLinkAt", () => {
  it.each([
    ['<a data-agent-task="t1" data-thread="x" data-file="/f"><b>x</b></a>', "b", { kind: "agentTask", id: "t1" }],
    ['<a data-thread="th" data-file="/f">x</a>', "a", { kind: "thread", id: "th" }],
    ['<a data-file="/a b.md">x</a>', "a", { kind: "file", path: "/a b.md" }],
    ['<a href="HTTPS://Ex.com/x">x</a>', "a", { kind: "web", url: "HTTPS://Ex.com/x" }],
    ['<a href="mailto:a@b">x</a>', "a", null],
    ["<p>no link</p>", "p", null],
  ])("%s", (html, selector, expected) => {
    expect(renderedLinkAt(clickOn(html, selector).target)).toEqual(expected);
  });
});

describe("handleRenderedLinkClick", () => {
  it("hands product and file links to the view and suppresses the default", () => {
    const handlers = { agentTask: vi.fn(), thread: vi.fn(), file: vi.fn() };
    const event = clickOn('<a data-thread="th">x</a>', "a");
    expect(handleRenderedLinkClick(event, handlers)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(handlers.thread).toHaveBeenCalledWith("th");
  });

  it("leaves kinds the view does not open alone", () => {
    const event = clickOn('<a data-thread="th">x</a>', "a");
    expect(handleRenderedLinkClick(event, { file: vi.fn() })).toBe(false);
    expect(event.defaultPrevented).toBe(false);
  });

  it.each([
    [true, true],
    [false, false],
  ])("web links on the desktop=%s are taken over: %s", (desktop, taken) => {
    gateway.desktop = desktop;
    const event = clickOn('<a href="https://ex.com" target="_blank">x</a>', "a");
    expect(handleRenderedLinkClick(event, {})).toBe(taken);
    expect(event.defaultPrevented).toBe(taken);
    expect(gateway.openExternalUrl).toHaveBeenCalledTimes(taken ? 1 : 0);
  });
});
