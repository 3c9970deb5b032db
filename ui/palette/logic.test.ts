import { describe, expect, it } from "vitest";
import { paletteKeyAction, paletteSubmitSteps, runPaletteSteps, type PaletteOps } from "./logic";

describe("palette keys", () => {
  it.each([
    [{ key: "Enter" }, "submit"],
    [{ key: "Enter", shiftKey: true }, "submit"],
    [{ key: "Enter", isComposing: true }, null],
    [{ key: "Enter", keyCode: 229 }, null],
    [{ key: "Escape" }, "hide"],
    [{ key: "a" }, null],
  ])("%j", (event, expected) => {
    expect(paletteKeyAction(event)).toBe(expected);
  });
});

describe("palette submission", () => {
  it("leaves a blank input alone", () => {
    expect(paletteSubmitSteps("   ", () => "id")).toBeNull();
  });

  it("empties, emits, brings up the main window and hides, in that order", () => {
    expect(paletteSubmitSteps("  summarise my day ", () => "desktop-x-abcdef")).toEqual([
      { op: "clearInput" },
      { op: "emit", event: "palette://submit", payload: { text: "summarise my day", conversation_id: "desktop-x-abcdef" } },
      { op: "showWindow", label: "main" },
      { op: "focusWindow", label: "main" },
      { op: "hidePalette" },
    ]);
  });

  it("gives every submission its own conversation id", () => {
    let n = 0;
    const ids = [1, 2].map(() => {
      const steps = paletteSubmitSteps("hi", () => `c${++n}`);
      const emit = steps?.find((s) => s.op === "emit");
      return emit?.op === "emit" ? emit.payload.conversation_id : null;
    });
    expect(ids).toEqual(["c1", "c2"]);
  });
});

describe("running the submission", () => {
  function recorder(fail: Partial<Record<keyof PaletteOps, boolean>> = {}, mainFound = true) {
    const calls: string[] = [];
    const step =
      (name: keyof PaletteOps, result?: unknown) =>
      async () => {
        calls.push(name);
        if (fail[name]) throw new Error(`${name} failed`);
        return result;
      };
    const ops: PaletteOps = {
      clearInput: () => void calls.push("clearInput"),
      emit: step("emit") as PaletteOps["emit"],
      showWindow: step("showWindow", mainFound) as PaletteOps["showWindow"],
      focusWindow: step("focusWindow") as PaletteOps["focusWindow"],
      hidePalette: step("hidePalette") as PaletteOps["hidePalette"],
    };
    return { calls, ops };
  }
  const steps = paletteSubmitSteps("hi", () => "c1")!;

  it.each([
    ["everything works", {}, true, ["clearInput", "emit", "showWindow", "focusWindow", "hidePalette"]],
    ["the emit fails", { emit: true }, true, ["clearInput", "emit", "hidePalette"]],
    ["no main window", {}, false, ["clearInput", "emit", "showWindow", "hidePalette"]],
    ["showing fails", { showWindow: true }, true, ["clearInput", "emit", "showWindow", "hidePalette"]],
    ["hiding fails", { hidePalette: true }, true, ["clearInput", "emit", "showWindow", "focusWindow", "hidePalette"]],
  ])("hides the palette when %s", async (_n, fail, found, expected) => {
    const { calls, ops } = recorder(fail, found);
    await expect(runPaletteSteps(steps, ops)).resolves.toBeUndefined();
    expect(calls).toEqual(expected);
  });
});
