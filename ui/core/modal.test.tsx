import { cleanup, render } from "@solidjs/testing-library";
import { Show, createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { modal, modalOpen, openModal } from "./modal";

const press = (key: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
};
const focused = () => document.activeElement as HTMLElement | null;

/** A page: a header with a button, a main area with the opener and an already inert aside, and the dialog. */
function page() {
  document.body.innerHTML = `
    <div id="app">
      <header><button id="menu">menu</button></header>
      <main><button id="opener">open</button><aside id="aside" inert></aside>
        <div id="dialog"><button id="a">a</button><input id="b" /><button id="c" disabled>c</button><button id="d">d</button></div>
      </main>
    </div>
    <div id="other"><button id="second-opener">x</button></div>`;
  const $ = (id: string) => document.getElementById(id)!;
  $("opener").focus();
  return $;
}

afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
});

describe("openModal", () => {
  it("moves the focus in, makes the rest inert, and undoes both on close", () => {
    const $ = page();
    const close = openModal($("dialog"));
    expect(modalOpen()).toBe(true);
    expect(focused()?.id).toBe("a");
    const inert = ["menu", "opener", "other"].map((id) => $(id).closest("[inert]")?.tagName ?? null);
    expect(inert).toEqual(["HEADER", "BUTTON", "DIV"]);
    expect($("dialog").closest("[inert]")).toBeNull();

    close();
    expect(modalOpen()).toBe(false);
    expect(document.querySelectorAll("[inert]")).toHaveLength(1);
    expect($("aside").hasAttribute("inert")).toBe(true);
    expect(focused()?.id).toBe("opener");
    close();
    expect(focused()?.id).toBe("opener");
  });

  it.each([
    ["Tab on the last stop", "d", {}, "a"],
    ["Shift+Tab on the first stop", "a", { shiftKey: true }, "d"],
    ["Tab with the focus on nothing", null, {}, "a"],
    ["Shift+Tab with the focus on nothing", null, { shiftKey: true }, "d"],
  ])("keeps Tab inside: %s", (_name, from, init, to) => {
    const $ = page();
    const close = openModal($("dialog"));
    if (from) $(from).focus();
    else focused()?.blur();
    const event = press("Tab", init);
    expect(event.defaultPrevented).toBe(true);
    expect(focused()?.id).toBe(to);
    close();
  });

  it("leaves Tab between inner stops to the browser", () => {
    const $ = page();
    const close = openModal($("dialog"));
    expect(press("Tab").defaultPrevented).toBe(false);
    close();
  });

  it("focuses the container itself when it holds nothing focusable, or the chosen element", () => {
    const $ = page();
    const empty = document.createElement("div");
    document.body.append(empty);
    const closeEmpty = openModal(empty);
    expect(focused()).toBe(empty);
    expect(empty.tabIndex).toBe(-1);
    closeEmpty();
    const close = openModal($("dialog"), { initialFocus: () => $("b") });
    expect(focused()?.id).toBe("b");
    close();
  });

  it("gives the focus to content that arrives after the layer opened", async () => {
    const lazy = document.createElement("div");
    document.body.append(lazy);
    const close = openModal(lazy);
    expect(focused()).toBe(lazy);
    const button = document.createElement("button");
    lazy.append(button);
    await new Promise((done) => setTimeout(done));
    expect(focused()).toBe(button);
    close();
  });

  it("stacks: only the top layer is live, and closing it hands back to the one below", () => {
    const $ = page();
    const first = vi.fn();
    const second = vi.fn();
    const closeFirst = openModal($("dialog"), { onEscape: first });
    $("d").focus();
    $("other").removeAttribute("inert");
    const closeSecond = openModal($("other"), { onEscape: second });
    expect(focused()?.id).toBe("second-opener");
    expect($("dialog").closest("[inert]")).not.toBeNull();

    expect(press("Escape").defaultPrevented).toBe(true);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    closeSecond();
    expect(focused()?.id).toBe("d");
    expect($("dialog").closest("[inert]")).toBeNull();
    press("Escape");
    expect(first).toHaveBeenCalledOnce();
    closeFirst();
    expect(focused()?.id).toBe("opener");
  });

  it("leaves Escape alone without a handler and while an input method composes", () => {
    const $ = page();
    const onEscape = vi.fn();
    let close = openModal($("dialog"));
    expect(press("Escape").defaultPrevented).toBe(false);
    close();
    close = openModal($("dialog"), { onEscape });
    expect(press("Escape", { isComposing: true }).defaultPrevented).toBe(false);
    expect(onEscape).not.toHaveBeenCalled();
    close();
  });

  it("returns the focus to what led to the opener when the opener is gone (a menu item)", () => {
    const $ = page();
    $("menu").focus();
    const item = document.createElement("button");
    $("app").append(item);
    item.focus();
    const close = openModal($("dialog"));
    item.remove();
    close();
    expect(focused()?.id).toBe("menu");
  });

  it("returns the focus to a chosen element when the opener is gone", () => {
    const $ = page();
    const fallback = $("menu");
    const close = openModal($("dialog"), { returnFocus: () => fallback });
    $("opener").remove();
    close();
    expect(focused()).toBe(fallback);
  });
});

describe("modal in a component", () => {
  it("opens with the element and closes when the component goes", async () => {
    const [open, setOpen] = createSignal(false);
    render(() => (
      <>
        <button id="start">start</button>
        <Show when={open()}>
          <div ref={(el) => modal(el)} role="dialog">
            <button id="inside">inside</button>
          </div>
        </Show>
      </>
    ));
    const start = document.getElementById("start")!;
    start.focus();
    setOpen(true);
    await Promise.resolve();
    expect(focused()?.id).toBe("inside");
    expect(start.hasAttribute("inert")).toBe(true);
    setOpen(false);
    expect(start.hasAttribute("inert")).toBe(false);
    expect(focused()).toBe(start);
    expect(modalOpen()).toBe(false);
  });
});
