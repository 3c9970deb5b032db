import { describe, expect, it } from "vitest";
import { chooseRunModel, chooseRunProvider, keptEffort, modelSubline, movedOrder, newEntry, offeredRunners } from "./models";

describe("the add form's effort", () => {
  it.each([
    ["codex: gpt-5.4 does not offer max", "max", "codex", "gpt-5.4", undefined, ""],
    ["codex: gpt-5.4 keeps xhigh", "xhigh", "codex", "gpt-5.4", undefined, "xhigh"],
    ["codex: the default model gpt-5.6 keeps max", "max", "codex", "", "gpt-5.6", "max"],
    ["claude-code: empty counts as opus", "max", "claude-code", "  ", undefined, "max"],
    ["claude-code: fable drops max", "max", "claude-code", "fable", undefined, ""],
    ["claude-code: sonnet drops xhigh", "xhigh", "claude-code", "sonnet", undefined, ""],
    ["no effort chosen stays empty", "", "codex", "gpt-5.4", undefined, ""],
  ])("%s", (_name, effort, provider, typed, defaultModel, kept) => {
    expect(keptEffort(effort, provider, typed, defaultModel)).toBe(kept);
  });

  it("sends the trimmed name when given and the effort only where the provider takes one", () => {
    expect(newEntry("codex", "  gpt-5.5 ", "high", true)).toEqual({ provider: "codex", model: "gpt-5.5", effort: "high" });
    expect(newEntry("anthropic", "   ", "high", false)).toEqual({ provider: "anthropic" });
  });
});

describe("registered models", () => {
  it.each([
    [{ provider: "codex", type: "cli", model: "gpt-5.6", effort: "xhigh" }, "codex / gpt-5.6 / effort=xhigh"],
    [{ provider: "", type: "api", model: undefined, effort: undefined }, "api"],
    [{ provider: "claude-code", type: "cli", model: "", effort: "high" }, "claude-code / effort=high"],
  ])("sub-line of %j", (entry, line) => {
    expect(modelSubline(entry)).toBe(line);
  });

  it.each([
    ["up from the middle", 1, -1, ["b", "a", "c"]],
    ["down from the middle", 1, 1, ["a", "c", "b"]],
    ["up from the top", 0, -1, null],
    ["down from the bottom", 2, 1, null],
  ] as const)("moving %s", (_name, index, step, order) => {
    expect(movedOrder(["a", "b", "c"], index, step)).toEqual(order);
  });
});

describe("proposal-run defaults", () => {
  it("offers only coding agents with an enabled command-line entry, in their order", () => {
    const entries = [
      { type: "cli", provider: "codex" },
      { type: "api", provider: "claude-code" },
    ];
    expect(offeredRunners(entries).map((p) => p.value)).toEqual(["codex"]);
    expect(offeredRunners([{ type: "api", provider: "anthropic" }])).toEqual([]);
  });

  it("switching the provider sends empty model and effort with it", () => {
    expect(chooseRunProvider("claude-code")).toEqual({
      next: { provider: "claude-code", model: "", effort: "" },
      patch: { default_provider: "claude-code", default_model: "", default_effort: "" },
    });
  });

  it.each([
    ["sonnet clears xhigh", { provider: "claude-code", model: "", effort: "xhigh" }, "sonnet", { default_model: "sonnet", default_effort: "" }, ""],
    ["gpt-5.6-luna keeps max", { provider: "codex", model: "", effort: "max" }, "gpt-5.6-luna", { default_model: "gpt-5.6-luna" }, "max"],
    ["gpt-5.4 clears max", { provider: "codex", model: "", effort: "max" }, "gpt-5.4", { default_model: "gpt-5.4", default_effort: "" }, ""],
    ["no effort: only the model", { provider: "codex", model: "", effort: "" }, "gpt-5.2", { default_model: "gpt-5.2" }, ""],
  ])("choosing a model: %s", (_name, current, model, patch, effort) => {
    const chosen = chooseRunModel(current, model);
    expect(chosen.patch).toEqual(patch);
    expect(chosen.next).toEqual({ ...current, model, effort });
  });
});
