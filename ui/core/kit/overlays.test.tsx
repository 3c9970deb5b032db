import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { closeTopModal, modalDepth } from "./layers";
import { Dialog } from "./dialog";
import { Popover } from "./popover";
import { Select } from "./select";
import { Tabs } from "./tabs";

afterEach(cleanup);

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];

describe("tabs", () => {
  it("marks the chosen tab, names the list, and reports a choice by arrow key", () => {
    const [value, setValue] = createSignal<"day" | "week" | "month">("week");
    const chosen = vi.fn(setValue);
    render(() => (
      <Tabs
        label="Repeat"
        value={value()}
        onChange={chosen}
        tabs={[
          { value: "day", label: "Daily" },
          { value: "week", label: "Weekly", class: "tab-week" },
          { value: "month", label: "Monthly" },
        ]}
      >
        <p>panel of {value()}</p>
      </Tabs>
    ));
    expect($("[role=tablist]")!.getAttribute("aria-label")).toBe("Repeat");
    const tabs = $$("[role=tab]");
    expect(tabs.map((tab) => tab.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
    expect(tabs[1]!.classList.contains("tab-week")).toBe(true);
    expect($("[role=tabpanel]")!.textContent).toBe("panel of week");
    tabs[1]!.focus();
    fireEvent.keyDown(tabs[1]!, { key: "ArrowRight" });
    expect(chosen).toHaveBeenLastCalledWith("month");
    expect($("[role=tabpanel]")!.textContent).toBe("panel of month");
  });

  it("reports no choice while the list is taken down, so a remembered tab is kept", () => {
    const chosen = vi.fn();
    const { unmount } = render(() => (
      <Tabs
        label="Views"
        value="work"
        onChange={chosen}
        tabs={[
          { value: "overview", label: "Overview" },
          { value: "work", label: "Work" },
          { value: "memory", label: "Memory" },
        ]}
      />
    ));
    expect($("[data-value=work]")!.getAttribute("aria-selected")).toBe("true");
    unmount();
    expect(chosen).not.toHaveBeenCalled();
  });
});

describe("pop-over", () => {
  it("hangs from an anchor: a press on the anchor is left to it, a press elsewhere closes", async () => {
    const anchor = document.body.appendChild(document.createElement("button"));
    const outside = document.body.appendChild(document.createElement("button"));
    const [open, setOpen] = createSignal(true);
    const changed = vi.fn(setOpen);
    render(() => (
      <Popover open={open()} onOpenChange={changed} anchor={anchor} label="Date" class="date-pop">
        <input class="day" />
      </Popover>
    ));
    const panel = $(".kit-popover.date-pop")!;
    expect(panel.getAttribute("aria-label")).toBe("Date");
    expect($("[aria-haspopup]")).toBeNull();
    // Presses outside are watched from the moment after the panel opens.
    await new Promise((done) => setTimeout(done, 10));
    fireEvent.pointerDown(anchor);
    expect(changed).not.toHaveBeenCalled();
    fireEvent.pointerDown(outside);
    await waitFor(() => expect(changed).toHaveBeenCalledWith(false));
    anchor.remove();
    outside.remove();
  });
});

describe("select", () => {
  const OPTIONS = [
    { value: "haiku", label: "Haiku" },
    { value: "sonnet", label: "Sonnet" },
  ];

  it("shows the chosen option's label, or the placeholder while none is chosen", () => {
    const [value, setValue] = createSignal<string | null>(null);
    render(() => <Select label="Model" options={OPTIONS} value={value()} onChange={setValue} placeholder="Pick one" />);
    const trigger = $(".kit-select")!;
    expect(trigger.getAttribute("aria-label")).toBe("Model");
    expect(trigger.textContent).toContain("Pick one");
    setValue("sonnet");
    expect(trigger.textContent).toContain("Sonnet");
  });

  it("reports a new choice, and nothing when the chosen option is picked again", async () => {
    const chosen = vi.fn();
    render(() => <Select label="Model" options={OPTIONS} value="haiku" onChange={chosen} />);
    const trigger = $(".kit-select")!;
    trigger.focus();
    fireEvent.keyDown(trigger, { key: "Enter" });
    await waitFor(() => expect($$("[role=option]")).toHaveLength(2));
    const [haiku] = $$("[role=option]");
    fireEvent.keyDown(haiku!, { key: "Enter" });
    expect(chosen).not.toHaveBeenCalled();
    fireEvent.keyDown(trigger, { key: "Enter" });
    await waitFor(() => expect($$("[role=option]")).toHaveLength(2));
    fireEvent.keyDown($$("[role=option]")[1]!, { key: "Enter" });
    expect(chosen).toHaveBeenCalledWith("sonnet");
  });
});

describe("dialog", () => {
  const tick = () => new Promise((done) => setTimeout(done, 0));
  const escape = (init: KeyboardEventInit = {}) => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape", ...init });
  /** A page with a button that has the focus, as when a dialog is opened from it. */
  function opener(text = "open") {
    const button = document.body.appendChild(document.createElement("button"));
    button.textContent = text;
    button.focus();
    return button;
  }
  afterEach(() => {
    for (const el of $$("body > button")) el.remove();
  });

  it("is named by its title, announced as an alert dialog when asked, and closed by Back like Escape", async () => {
    const [open, setOpen] = createSignal(true);
    render(() => (
      <Dialog open={open()} onOpenChange={setOpen} title="Delete this memo?" alert>
        <button type="button">Delete</button>
      </Dialog>
    ));
    const box = await waitFor(() => $("[role=alertdialog]")!);
    const title = document.getElementById(box.getAttribute("aria-labelledby")!)!;
    expect(title.textContent).toBe("Delete this memo?");
    expect(modalDepth()).toBe(1);
    expect(closeTopModal()).toBe(true);
    expect(open()).toBe(false);
    expect(modalDepth()).toBe(0);
  });

  it.each([
    ["a shown title", { title: "Skills" }, "Skills", false],
    ["a hidden title", { title: "Image", hideTitle: true }, "Image", true],
    ["a heading of its own", { labelledBy: "own-heading" }, "Own heading", null],
  ] as const)("takes its name from %s and its size as a class", async (_name, naming, name, hidden) => {
    render(() => (
      <Dialog open onOpenChange={() => {}} size="large" class="mine" {...naming}>
        <h3 id="own-heading">Own heading</h3>
      </Dialog>
    ));
    const box = await waitFor(() => $("[role=dialog]")!);
    expect(box.className).toBe("kit-dialog kit-dialog-large mine");
    expect(document.getElementById(box.getAttribute("aria-labelledby")!)?.textContent).toBe(name);
    const title = $(".kit-dialog-title");
    expect(title === null ? null : title.classList.contains("visually-hidden")).toBe(hidden);
  });

  it("starts on the control it is told, makes the page inert and gives the focus back on close", async () => {
    const button = opener();
    const [open, setOpen] = createSignal(true);
    render(() => (
      <Dialog open={open()} onOpenChange={setOpen} title="Rename" initialFocus={() => $("#second")}>
        <button type="button">first</button>
        <button type="button" id="second">second</button>
      </Dialog>
    ));
    await waitFor(() => expect(document.activeElement?.id).toBe("second"));
    expect(button.hasAttribute("inert")).toBe(true);
    escape();
    expect(open()).toBe(false);
    expect(button.hasAttribute("inert")).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(button));
  });

  it("stacks: Escape closes the top one, the focus goes back into the one below, then to the page", async () => {
    const page = opener("page");
    const [first, setFirst] = createSignal(true);
    const [second, setSecond] = createSignal(false);
    render(() => (
      <>
        <Dialog open={first()} onOpenChange={setFirst} title="First" class="first">
          <button type="button" id="inner" onClick={() => setSecond(true)}>
            more
          </button>
        </Dialog>
        <Dialog open={second()} onOpenChange={setSecond} title="Second" class="second">
          <button type="button">ok</button>
        </Dialog>
      </>
    ));
    await waitFor(() => expect(document.activeElement?.id).toBe("inner"));
    fireEvent.click($("#inner")!);
    await waitFor(() => expect(document.activeElement?.textContent).toBe("ok"));
    expect(modalDepth()).toBe(2);
    expect($(".first")!.closest("[inert]")).not.toBeNull();
    escape();
    expect([first(), second()]).toEqual([true, false]);
    expect($(".first")!.closest("[inert]")).toBeNull();
    await waitFor(() => expect(document.activeElement?.id).toBe("inner"));
    escape();
    expect(first()).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(page));
  });

  it("gives the focus to the control before the opener when the opener is gone (a menu item)", async () => {
    const trigger = opener("⋯");
    const item = opener("Delete");
    const [open, setOpen] = createSignal(true);
    render(() => (
      <Dialog open={open()} onOpenChange={setOpen} title="Delete?">
        <button type="button">ok</button>
      </Dialog>
    ));
    await waitFor(() => expect(document.activeElement?.textContent).toBe("ok"));
    item.remove();
    escape();
    await waitFor(() => expect(document.activeElement).toBe(trigger));
  });

  it("one that must be finished stays open on Escape, a press beside it and Back", async () => {
    const changed = vi.fn();
    render(() => (
      <Dialog open onOpenChange={changed} closable={false} size="cover" labelledBy="setup">
        <h1 id="setup">Set-up</h1>
        <button type="button">next</button>
      </Dialog>
    ));
    await waitFor(() => $("[role=dialog]")!);
    await tick();
    escape();
    fireEvent.pointerDown(document.body);
    expect(closeTopModal()).toBe(false);
    expect(changed).not.toHaveBeenCalled();
    expect(modalDepth()).toBe(1);
    expect($(".kit-dialog-backdrop")).toBeNull();
  });

  it("leaves Escape to an input method while it composes", async () => {
    const changed = vi.fn();
    render(() => (
      <Dialog open onOpenChange={changed} title="Name">
        <input />
      </Dialog>
    ));
    await waitFor(() => expect(document.activeElement?.tagName).toBe("INPUT"));
    escape({ isComposing: true });
    expect(changed).not.toHaveBeenCalled();
    escape();
    expect(changed).toHaveBeenCalledWith(false);
  });

  it("a non-modal one leaves the page usable and open to presses, and still closes on Escape", async () => {
    const page = opener("page");
    const changed = vi.fn();
    render(() => (
      <Dialog open onOpenChange={changed} modal={false} title="Notes">
        <button type="button">ok</button>
      </Dialog>
    ));
    await waitFor(() => $("[role=dialog]")!);
    await tick();
    expect(page.closest("[inert]")).toBeNull();
    expect($(".kit-dialog-backdrop")).toBeNull();
    fireEvent.pointerDown(page);
    page.focus();
    expect(changed).not.toHaveBeenCalled();
    expect(modalDepth()).toBe(1);
    escape();
    expect(changed).toHaveBeenCalledWith(false);
  });
});
