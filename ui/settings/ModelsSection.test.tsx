import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chooseItem, openMenu as openKitMenu } from "../core/kit/menuTesting";
import type { ModelEntry } from "../core/api";

const gateway = vi.hoisted(() => ({
  registry: { chat: "", builder: "", available: [] as ModelEntry[], providers: [] as unknown[] },
}));
const api = vi.hoisted(() => ({
  listModels: vi.fn(async () => structuredClone(gateway.registry)),
  listOllamaModels: vi.fn(async () => ({ running: false, models: [] })),
  setRoleModel: vi.fn(async () => {}),
  addModel: vi.fn(async () => {}),
  removeModel: vi.fn(async () => {}),
  renameModel: vi.fn(async () => {}),
  setModelEnabled: vi.fn(async () => {}),
  reorderModels: vi.fn(async () => {}),
  fetchAgentSettings: vi.fn(async () => ({ default_provider: "codex", default_model: "gpt-5.6-luna", default_effort: "max" })),
  updateAgentSettings: vi.fn(async () => ({})),
}));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...api }));

import { ModelsSection } from "./ModelsSection";

const entry = (id: string, type: string, provider: string, extra: Partial<ModelEntry> = {}): ModelEntry => ({ id, type, provider, enabled: true, ...extra });

beforeEach(() => {
  gateway.registry = {
    chat: "claude-code",
    builder: "codex",
    available: [entry("claude-code", "cli", "claude-code"), entry("codex", "cli", "codex", { model: "gpt-5.6" }), entry("sonnet-api", "api", "anthropic")],
    providers: [{ id: "anthropic", label: "Anthropic", type: "api", needs_effort: false }],
  };
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

const row = (id: string) => document.querySelector(`.model-item[data-model='${id}']`) as HTMLElement;
const openMenu = (id: string) => openKitMenu(() => row(id).querySelector<HTMLElement>(".model-menu-button")!);
const menuItem = (id: string, text: string) => [...row(id).querySelectorAll<HTMLElement>(".model-menu-item")].find((b) => b.textContent === text)!;

describe("registered models", () => {
  it("renaming to the same id closes the editor without a request; a refused name keeps it open with the reason", async () => {
    render(() => <ModelsSection />);
    await waitFor(() => expect(row("sonnet-api")).toBeTruthy());
    await openMenu("sonnet-api");
    chooseItem(menuItem("sonnet-api", "Rename"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    const input = row("sonnet-api").querySelector<HTMLInputElement>(".model-rename-input")!;
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(row("sonnet-api").querySelector(".model-rename-input")).toBeNull());
    expect(api.renameModel).not.toHaveBeenCalled();

    api.renameModel.mockRejectedValueOnce(new Error("a model with that id exists"));
    await openMenu("sonnet-api");
    chooseItem(menuItem("sonnet-api", "Rename"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    const again = row("sonnet-api").querySelector<HTMLInputElement>(".model-rename-input")!;
    fireEvent.input(again, { target: { value: "codex" } });
    fireEvent.keyDown(again, { key: "Enter" });
    expect(await screen.findByText("a model with that id exists")).toBeTruthy();
    expect(row("sonnet-api").querySelector(".model-rename-input")).toBeTruthy();
    // Typing clears the reason.
    fireEvent.input(again, { target: { value: "codex-2" } });
    expect(screen.queryByText("a model with that id exists")).toBeNull();
  });

  it("a model holding a role cannot be deleted, and a refused switch-off shows the gateway's reason", async () => {
    api.setModelEnabled.mockRejectedValueOnce(new Error("the chat model cannot be disabled"));
    render(() => <ModelsSection />);
    await waitFor(() => expect(row("claude-code")).toBeTruthy());
    await openMenu("claude-code");
    expect(menuItem("claude-code", "Delete").getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(row("claude-code").querySelector("input[role='switch']")!);
    expect(await screen.findByText("the chat model cannot be disabled")).toBeTruthy();
    expect(row("claude-code").querySelector<HTMLInputElement>("input[role='switch']")!.checked).toBe(true);
  });
});

describe("proposal-run defaults", () => {
  it("switching the provider sends empty model and effort with it", async () => {
    render(() => <ModelsSection />);
    const provider = await waitFor(() => {
      const select = document.querySelector<HTMLSelectElement>("select[data-run='provider']")!;
      expect(select.value).toBe("codex");
      return select;
    });
    fireEvent.change(provider, { target: { value: "claude-code" } });
    await waitFor(() => expect(api.updateAgentSettings).toHaveBeenCalledWith({ default_provider: "claude-code", default_model: "", default_effort: "" }));
    expect(await screen.findByText("Model updated")).toBeTruthy();
  });

  it("with only API models enabled, the block says a coding agent is needed", async () => {
    gateway.registry.available = [entry("sonnet-api", "api", "anthropic"), entry("codex", "cli", "codex", { enabled: false })];
    render(() => <ModelsSection />);
    expect(await screen.findByText(/requires Claude Code or Codex CLI\. API-only/)).toBeTruthy();
    expect(document.querySelector("select[data-run='provider']")).toBeNull();
  });
});
