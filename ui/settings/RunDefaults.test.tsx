import { cleanup, fireEvent, render, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  fetchAgentSettings: vi.fn(async (): Promise<unknown> => ({ default_provider: "", default_model: "", default_effort: "" })),
  updateAgentSettings: vi.fn(async (patch: unknown) => patch),
}));
const enabled = vi.hoisted(() => ({ list: [] as { type: string; provider: string }[] }));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...api }));
vi.mock("../core/stores/modelStore", async (original) => {
  const real = await original<typeof import("../core/stores/modelStore")>();
  return { ...real, modelStore: { ...real.modelStore, enabled: () => enabled.list } };
});

import { saveStatus } from "../core/render/saveStatus";
import { RunDefaultsBlock } from "./RunDefaults";

const options = (select: HTMLSelectElement) => [...select.options].map((o) => o.textContent);

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("run defaults", () => {
  it.each([
    ["nothing saved", { default_provider: "", default_model: "", default_effort: "" }],
    ["Claude Code saved", { default_provider: "claude-code", default_model: "sonnet", default_effort: "high" }],
  ])("with only Codex available (%s) the selects show Codex and its lists, and a change saves Codex", async (_name, saved) => {
    enabled.list = [{ type: "cli", provider: "codex" }];
    api.fetchAgentSettings.mockResolvedValueOnce(saved);
    const { container } = render(() => <RunDefaultsBlock status={saveStatus()} />);
    await waitFor(() => expect(api.fetchAgentSettings).toHaveBeenCalled());
    const provider = container.querySelector<HTMLSelectElement>('[data-run="provider"]')!;
    const model = container.querySelector<HTMLSelectElement>('[data-run="model"]')!;
    const effort = container.querySelector<HTMLSelectElement>('[data-run="effort"]')!;
    await waitFor(() => expect(provider.value).toBe("codex"));
    expect(options(provider)).toEqual(["Codex"]);
    expect(options(model)).toContain("GPT-5.6 Sol");
    expect(options(model)).not.toContain("Sonnet");
    expect(model.value).toBe("");
    expect(effort.value).toBe("");

    model.value = "gpt-5.4";
    fireEvent.change(model);
    await waitFor(() => expect(api.updateAgentSettings).toHaveBeenCalled());
    expect(api.updateAgentSettings).toHaveBeenCalledWith({ default_provider: "codex", default_model: "gpt-5.4", default_effort: "" });
    // Effort follows the chosen Codex model.
    await waitFor(() => expect(options(effort)).toHaveLength(5));
  });

  it("keeps a saved choice whose agent can run", async () => {
    enabled.list = [{ type: "cli", provider: "codex" }, { type: "cli", provider: "claude-code" }];
    api.fetchAgentSettings.mockResolvedValueOnce({ default_provider: "claude-code", default_model: "sonnet", default_effort: "" });
    const { container } = render(() => <RunDefaultsBlock status={saveStatus()} />);
    const model = container.querySelector<HTMLSelectElement>('[data-run="model"]')!;
    await waitFor(() => expect(model.value).toBe("sonnet"));
    const effort = container.querySelector<HTMLSelectElement>('[data-run="effort"]')!;
    effort.value = "low";
    fireEvent.change(effort);
    await waitFor(() => expect(api.updateAgentSettings).toHaveBeenCalledWith({ default_effort: "low" }));
  });
});
