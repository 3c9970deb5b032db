import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { closeTopModal, modalDepth } from "../modal";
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
});
