import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Menu } from "./menu";
import { openMenu } from "./menuTesting";

afterEach(cleanup);

const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const trigger = () => document.querySelector<HTMLButtonElement>(".kit-menu-trigger")!;

const openByKeyboard = () => openMenu(trigger);

describe("menu", () => {
  it("draws the button named by its label and the shown items, danger ones marked, left-out ones absent", async () => {
    const look = ["kit-icon-btn", "kit-icon-btn-ghost", "kit-icon-btn-sm", "row-more"];
    const kitLook = () => look.filter((name) => trigger().classList.contains(name));
    render(() => (
      <Menu
        label="Thread actions"
        triggerClass="row-more"
        size="sm"
        items={[
          { label: "Rename", onSelect: () => {} },
          false,
          { label: "Delete", danger: true, class: "row-delete", onSelect: () => {} },
        ]}
      />
    ));
    expect(trigger().getAttribute("aria-label")).toBe("Thread actions");
    expect(trigger().classList.contains("row-more")).toBe(true);
    expect(trigger().getAttribute("aria-haspopup")).toBe("true");
    // The small ghost icon button, both before and after the list's code has loaded.
    expect(kitLook()).toEqual(look);
    await openByKeyboard();
    expect(kitLook()).toEqual(look);
    const items = $$("[role=menuitem]");
    expect(items.map((item) => item.textContent)).toEqual(["Rename", "Delete"]);
    expect(items.map((item) => item.classList.contains("danger"))).toEqual([false, true]);
    expect(items[1]!.classList.contains("row-delete")).toBe(true);
    expect(document.querySelector("[role=menu]")!.getAttribute("aria-label")).toBe("Thread actions");
  });

  it("runs the chosen item and closes; a disabled item stays reachable but does nothing", async () => {
    const rename = vi.fn();
    const archive = vi.fn();
    render(() => (
      <Menu
        label="More"
        items={[
          { label: "Archive", disabled: true, onSelect: archive },
          { label: "Rename", onSelect: rename },
        ]}
      />
    ));
    await openByKeyboard();
    const [first, second] = $$("[role=menuitem]");
    expect(first!.getAttribute("aria-disabled")).toBe("true");
    expect(first!.hasAttribute("data-disabled")).toBe(false);
    fireEvent.keyDown(first!, { key: "Enter" });
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(archive).not.toHaveBeenCalled();
    expect(document.querySelector("[role=menu]")).not.toBeNull();
    fireEvent.keyDown(second!, { key: "Enter" });
    await waitFor(() => expect(rename).toHaveBeenCalledOnce());
    await waitFor(() => expect(trigger().getAttribute("aria-expanded")).toBe("false"));
  });

  it("opens a sub-menu from the keyboard; its radio options show the value that is on and report the chosen one", async () => {
    const link = vi.fn();
    render(() => (
      <Menu
        label="Row actions"
        items={[
          { label: "Add note", onSelect: () => {} },
          {
            kind: "sub",
            label: "Project",
            hint: "Garden",
            class: "row-project",
            items: [
              {
                kind: "radio",
                label: "Project",
                value: "garden",
                options: [
                  { value: "", label: "None" },
                  { value: "garden", label: "Garden" },
                ],
                onChange: link,
              },
            ],
          },
        ]}
      />
    ));
    await openByKeyboard();
    const sub = document.querySelector<HTMLElement>(".row-project")!;
    expect(sub.getAttribute("aria-haspopup")).toBe("true");
    expect(sub.querySelector(".kit-menu-hint")!.textContent).toBe("Garden");
    expect($$("[role=menuitemradio]")).toEqual([]);
    sub.focus();
    fireEvent.keyDown(sub, { key: "ArrowRight" });
    await waitFor(() => expect($$("[role=menuitemradio]")).toHaveLength(2));
    const options = $$("[role=menuitemradio]");
    expect(options.map((option) => [option.textContent, option.getAttribute("aria-checked")])).toEqual([
      ["None", "false"],
      ["Garden", "true"],
    ]);
    expect(document.querySelector("[role=group]")!.getAttribute("aria-label")).toBe("Project");
    fireEvent.keyDown(options[0]!, { key: "Enter" });
    await waitFor(() => expect(link).toHaveBeenCalledWith(""));
    await waitFor(() => expect(trigger().getAttribute("aria-expanded")).toBe("false"));
  });
});
