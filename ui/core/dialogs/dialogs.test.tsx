import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { DialogHost } from "./DialogHost";
import { confirmDialog, promptDialog } from "./dialogState";
import { LazyDialog } from "../kit/lazyDialog";

const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
const key = (init: KeyboardEventInit, target: Element | Window = document.activeElement ?? window) =>
  fireEvent(target, new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
/** The dialog's code loads when the first one opens; presses beside it count from the moment after. */
const shown = async (selector = ".confirm-box") => {
  const box = await waitFor(() => {
    const el = $(selector);
    if (!el) throw new Error(`${selector} is not shown`);
    return el;
  });
  await new Promise((done) => setTimeout(done, 0));
  return box;
};
const pressBeside = () => fireEvent.pointerDown($(".kit-dialog-backdrop")!);

// The dialogs load their code on first use; load it once up front so that no test waits for it.
beforeAll(async () => {
  await LazyDialog.preload();
});

beforeEach(() => {
  render(() => <DialogHost />);
});
afterEach(async () => {
  // Close anything a test left open so the next one starts clean.
  key({ key: "Escape" });
  key({ key: "Escape" });
  cleanup();
  await waitFor(() => expect($(".kit-dialog")).toBeNull());
});

describe("confirmation dialog", () => {
  it.each([
    ["confirm button", () => fireEvent.click($(".confirm-delete")!), true],
    ["cancel button", () => fireEvent.click($(".confirm-cancel")!), false],
    ["press beside it", pressBeside, false],
    ["Enter", () => key({ key: "Enter" }, window), true],
    ["Escape", () => key({ key: "Escape" }), false],
  ])("answers through the %s", async (_name, act, answer) => {
    const pending = confirmDialog("Delete it?");
    await shown();
    act();
    await expect(pending).resolves.toBe(answer);
    await waitFor(() => expect($(".confirm-box")).toBeNull());
  });

  it("leaves Enter on its own focused buttons to the button itself", async () => {
    const pending = confirmDialog("Delete it?");
    await shown();
    const cancel = $<HTMLButtonElement>(".confirm-cancel")!;
    cancel.focus();
    expect(key({ key: "Enter" }, cancel)).toBe(true);
    expect($(".confirm-box")).not.toBeNull();
    fireEvent.click(cancel);
    await expect(pending).resolves.toBe(false);
  });

  it("ignores presses inside the box and shows the labels", async () => {
    const pending = confirmDialog("Sure?", { confirmLabel: "Remove" });
    fireEvent.pointerDown(await shown());
    fireEvent.click($(".confirm-box")!);
    expect($(".confirm-message")?.textContent).toBe("Sure?");
    expect($(".confirm-delete")?.textContent).toBe("Remove");
    expect($(".confirm-cancel")?.textContent).toBe("Cancel");
    fireEvent.click($(".confirm-delete")!);
    await expect(pending).resolves.toBe(true);
    confirmDialog("again");
    await waitFor(() => expect($(".confirm-delete")?.textContent).toBe("Delete"));
  });

  it("answers an older request with false when a newer one opens", async () => {
    const first = confirmDialog("first");
    await shown();
    const second = confirmDialog("second");
    await expect(first).resolves.toBe(false);
    await waitFor(() => expect($(".confirm-message")?.textContent).toBe("second"));
    key({ key: "Enter" }, window);
    await expect(second).resolves.toBe(true);
  });
});

describe("input dialog", () => {
  const field = () => $<HTMLTextAreaElement>(".prompt-input")!;
  const type = (text: string) => fireEvent.input(field(), { target: { value: text } });

  it("returns the text exactly as typed with the confirm button or Cmd/Ctrl+Enter", async () => {
    let pending = promptDialog("Name?", { placeholder: "name", confirmLabel: "Save", initial: "x" });
    await shown(".prompt-input");
    expect(field().value).toBe("x");
    expect(field().placeholder).toBe("name");
    expect(field().rows).toBe(3);
    expect($(".prompt-confirm")?.textContent).toBe("Save");
    type("  spaced  ");
    fireEvent.click($(".prompt-confirm")!);
    await expect(pending).resolves.toBe("  spaced  ");

    for (const mod of [{ metaKey: true }, { ctrlKey: true }]) {
      pending = promptDialog("Again");
      await shown(".prompt-input");
      type(" a\nb ");
      key({ key: "Enter", ...mod }, field());
      await expect(pending).resolves.toBe(" a\nb ");
    }
  });

  it("does not submit on plain Enter or while an input method is composing", async () => {
    promptDialog("Name?");
    await shown(".prompt-input");
    type("にほんご");
    for (const init of [{ key: "Enter" }, { key: "Enter", metaKey: true, isComposing: true }, { key: "Enter", ctrlKey: true, keyCode: 229 }]) {
      expect(key(init, field())).toBe(true);
    }
    expect(field()).not.toBeNull();
  });

  it.each([
    ["cancel button", () => fireEvent.click($(".confirm-cancel")!)],
    ["press beside it", pressBeside],
    ["Escape", () => key({ key: "Escape" })],
  ])("answers nothing through the %s", async (_name, act) => {
    const pending = promptDialog("Name?", { initial: "kept?" });
    await shown(".prompt-input");
    act();
    await expect(pending).resolves.toBeNull();
  });

  it("answers an older request with nothing and resets the field to the new initial text", async () => {
    const first = promptDialog("first", { initial: "one" });
    await shown(".prompt-input");
    type("edited");
    const second = promptDialog("second");
    await expect(first).resolves.toBeNull();
    await waitFor(() => expect($(".confirm-message")?.textContent).toBe("second"));
    expect(field().value).toBe("");
    fireEvent.click($(".prompt-confirm")!);
    await expect(second).resolves.toBe("");
  });

  it("takes Escape and leaves Enter alone while a confirmation is open underneath", async () => {
    const confirm = confirmDialog("Delete?");
    await shown();
    const prompt = promptDialog("Why?");
    await shown(".prompt-input");
    key({ key: "Enter" }, window);
    key({ key: "Escape" });
    await expect(prompt).resolves.toBeNull();
    key({ key: "Enter" }, window);
    await expect(confirm).resolves.toBe(true);
  });
});

describe("dialog focus and names", () => {
  it.each([
    ["confirmation", () => confirmDialog("Delete this thread?"), "alertdialog", "confirm-delete"],
    ["input", () => promptDialog("New name?"), "dialog", "prompt-input"],
  ])("the %s dialog is named by its message, takes the focus and gives it back", async (_name, open, role, first) => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const pending: Promise<unknown> = open();
    const box = await shown(`[role="${role}"]`);
    expect(document.getElementById(box.getAttribute("aria-labelledby")!)?.textContent).toBe(box.querySelector(".confirm-message")?.textContent);
    await waitFor(() => expect(document.activeElement?.classList.contains(first)).toBe(true));
    expect(opener.hasAttribute("inert")).toBe(true);
    fireEvent.click($(".confirm-cancel")!);
    await pending;
    expect(opener.hasAttribute("inert")).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(opener));
    opener.remove();
  });
});
