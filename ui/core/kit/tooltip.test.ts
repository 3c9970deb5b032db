import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startTooltips } from "./tooltip";

const pointer = (type: string, target: Element, relatedTarget: Element | null = null) =>
  target.dispatchEvent(Object.assign(new MouseEvent(type, { bubbles: true, relatedTarget }), { pointerType: "mouse" }));

describe("the page's tooltip", () => {
  let stop = () => {};
  let button: HTMLButtonElement;
  const tip = () => document.getElementById("page-tooltip") as HTMLElement;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    document.body.innerHTML = `<button title="Run it now"><svg></svg></button><p>elsewhere</p>`;
    button = document.querySelector("button")!;
    stop = startTooltips(document);
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  it("shows the title in its place after a rest, keeps the element's name, and gives the title back on leaving", () => {
    pointer("pointerover", button);
    expect(button.hasAttribute("title")).toBe(false);
    expect(button.getAttribute("aria-label")).toBe("Run it now");
    expect(tip().hidden).toBe(true);
    vi.advanceTimersByTime(700);
    expect(tip().hidden).toBe(false);
    expect(tip().textContent).toBe("Run it now");
    pointer("pointerout", button, document.querySelector("p"));
    expect(tip().hidden).toBe(true);
    expect(button.getAttribute("title")).toBe("Run it now");
    expect(button.hasAttribute("aria-label")).toBe(false);
  });

  it.each([
    ["the element is pressed", () => pointer("pointerdown", button)],
    ["a key is pressed", () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }))],
    ["a menu opens", () => document.body.insertAdjacentHTML("beforeend", `<div role="menu"></div>`)],
    ["the element goes", () => button.remove()],
  ])("hides when %s, and stays hidden while the mouse stays", (_name, happen) => {
    pointer("pointerover", button);
    vi.advanceTimersByTime(700);
    expect(tip().hidden).toBe(false);
    happen();
    vi.advanceTimersByTime(100);
    expect(tip().hidden).toBe(true);
    pointer("pointerover", button.querySelector("svg") ?? button);
    vi.advanceTimersByTime(700);
    expect(tip().hidden).toBe(true);
  });

  it("shows nothing over an open menu", () => {
    document.body.insertAdjacentHTML("beforeend", `<div role="menu"></div>`);
    pointer("pointerover", button);
    vi.advanceTimersByTime(700);
    expect(tip().hidden).toBe(true);
  });
});
